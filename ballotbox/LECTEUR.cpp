#include "LECTEUR.h"

unsigned char PORT_1 = 1;
unsigned char PORT_2 = 2;
Step PORT_1_COMMAND[kValidatorSteps] = {};
Step PORT_2_COMMAND[kUrnSteps] = {};
int16_t PORT_1_NEXT_COMMAND;
int16_t PORT_2_NEXT_COMMAND;
int16_t PORT_1_DO_NEXT_SEND;
int16_t PORT_2_DO_NEXT_SEND;
int16_t PORT_ACTIVE;
int16_t SENS_2;
int16_t VAR_DEB;
int16_t First;
char etat;
char Command_R1[kCommandSize];
char Command_R2[kCommandSize];
char Command_W1[kCommandSize];
char CARTE_VALID[kCommandSize];
char Type_Multi = 'N';
int16_t POSITION_VOTE;
int16_t bRecCard;
int16_t Cmpt_Gen;
int16_t SECU;
uint32_t SECU_TIMER;
const char kVersionText[] = "V. 9.06";

void Boucle_Lecteur(const s_Definition*) {}
int16_t Do_command(int, unsigned char*) {
    return -1;
}
void LoopValidator(char, int) {}
void LoopUrne(char) {}
int16_t Test_Retour(const char*) {
    return -5;
}
int Lecteur_1_Init(s_Parameters*) {
    return 0;
}
int Lecteur_2_Init(s_Parameters*) {
    return 0;
}
void Lecteur_Put_Tempo() {}
int16_t Lecteur_Status_Feed(unsigned char*) {
    return -1;
}
int16_t Lecteur_Read(unsigned char*) {
    return 0;
}
int16_t Lecteur_Eject(unsigned char*) {
    return 0;
}
int16_t Lecteur_Status_Eject(unsigned char*) {
    return -1;
}
int16_t Lecteur_Get_Position(unsigned char*) {
    return 0;
}
int16_t Lecteur_Vide(unsigned char*) {
    return -1;
}
int16_t Lecteur_Deblock(unsigned char*) {
    return 0;
}
int16_t Lecteur_Status_Deblock(unsigned char*) {
    return -1;
}
int16_t Fin(unsigned char*) {
    return -1;
}
int16_t Lecteur_Valide(unsigned char*) {
    return -1;
}
int16_t Lecteur_Write(unsigned char*) {
    return 0;
}
int16_t Lecteur_Status_Write(unsigned char*) {
    return -1;
}
int16_t Lecteur_Enregistre(unsigned char*) {
    return -1;
}
int16_t Lecteur_Valide_Vote(unsigned char*) {
    return 0;
}
void Valide() {}
int Check_Election(const char*, const char*) {
    return 0;
}
int Enregistre(const char*, int) {
    return 0;
}
int Determine_Position() {
    return 0;
}
void Save_Vote() {}
int Remove_Vote() {
    return -5;
}
void Init_CheckVote(char) {}
void Handler_Keyb(char, int*) {}
void Secu_Stat() {}
void Display_Votes_Counters(int*, int) {}

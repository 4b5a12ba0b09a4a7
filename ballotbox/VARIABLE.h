// The named contents of the vote store: the two one-byte flags, byte strings (identifier,
// family marker, table text, card counter), the enciphered vote records, the slot table and
// the vote counters kept in three copies.
//
// Every write goes to the working copy first, then to the second copy (with the control file
// a:\CTRLVOTE before a vote record reaches the diskette); a medium that failed is rebuilt from
// the other one afterwards (Check_Read_Write). A string's first byte is written last, so a
// record cut by a power failure leaves its slot free (byte 0 erased), and never a slot that
// looks used but holds half a vote.
#pragma once

#include <cstdint>

// The vote counters, three copies each, and the count of disagreements not repaired.
extern int16_t* piNOMBRE_VOTES1;
extern int16_t* piNOMBRE_VOTES2;
extern int16_t* piNOMBRE_VOTES3;
extern int16_t* piNOMBRE_NATIO_VOTES1;
extern int16_t* piNOMBRE_NATIO_VOTES2;
extern int16_t* piNOMBRE_NATIO_VOTES3;
extern int16_t* piNOMBRE_STR_VOTES1;
extern int16_t* piNOMBRE_STR_VOTES2;
extern int16_t* piNOMBRE_STR_VOTES3;
extern int16_t* piERROR_COUNT_VOTE;
// The plain and enciphered result table buffers (24000 bytes each).
extern char* pszplainData;
extern char* pszcipherData;
inline constexpr int kResultBufferSize = 24000;
// Slot table: 1 for a slot that holds a vote (rebuilt by Recupere_Nb_Cartes).
extern int16_t Table[2000];

// Store address of a slot's record: 5100 + slot * (V + 5).
long Adresse_Vote(int slot);

void Encode_E_Variable(long address, char value);
void Recupere_E_Variable(long address, char* out, int fromRam);
void Encode_E_Var_String(long address, const char* data, int length);
void Recupere_E_Var_String(long address, char* out, int length, int fromRam);
void Encode_E_Vote(int slot, const char* record, int length);
void Recupere_E_Vote(int slot, char* out, int length);
void Write_Counter(const char* text, int length);
int Read_Counter(int fromRam);
void Encode_Data_Disk(int index, const char* data, int length, char kind);
void Check_Read_Write();

int Est_Libre_E_Position(int slot);
int Est_Valide_E_Vote(int slot);
void Init_Vote_Counters();
void Check_Vote_Counters();
void Recupere_Nb_Cartes();
// The first slot from `from` on (1999 wraps to 0) whose slot-table flag is 0; -1 when every
// slot is used, and at once in no-support mode, where the table is not kept.
int Place_Libre(int from);

// The 15-character key of a record (and a NUL) from its store address (or its slot when isSlot
// is not 0) and the short password CMinipassword.
void Generate_Password(char* key, long value, int isSlot);
// XORs byte i with key character i mod the key's length and writes a NUL after the last byte
// (the buffer holds length + 1 bytes); the same call enciphers and deciphers.
unsigned Encrypt_Decrypt(char* buffer, const char* key, unsigned length);

int Alloc_Mem();
void Free_Mem();

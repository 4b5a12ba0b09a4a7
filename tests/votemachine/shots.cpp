// votemachine_shots OUTDIR: runs the voting machine (TESSARIO) on a sample election with a
// scripted voter and saves pictures of its screens into OUTDIR, for docs/votemachine.md. Not a
// test: the pictures are made by the program itself, through its pen and card reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cards.h"
#include "station.h"

namespace {

const char kDocsElection[] = R"(
date: 13.10.2024
district: 210
canton: 4
station: 17
municipality: 99001 Brumevaux
language: fr/nl
access-code: 1234567896
ballot: 1
  list: LISTE DU BOURGMESTRE
    effective: DUPONT / Jean
    effective: MARTIN / Marie
    effective: LEROY / Paul
    substitute: LAMBERT / Anne
    substitute: PIRET / Luc
  list: ENSEMBLE
    effective: PEETERS / Jan
    effective: JANSSENS / Els
  list: RENOUVEAU
    effective: DUBOIS / Helene
ballot: 6
  list: AVENIR
    effective: WILLEMS / Luc
message: vm fr 0 Conseil communal
message: vm nl 0 Gemeenteraad
message: vm fr 1 Conseil communal
message: vm nl 1 Gemeenteraad
message: vm fr 15 Conseil de district
message: vm nl 15 Districtsraad
message: vm fr 16 Conseil de district
message: vm nl 16 Districtsraad
message: vm fr 30 Introduisez votre carte
message: vm nl 30 Steek uw kaart in
message: vm fr 31 dans le lecteur
message: vm nl 31 in de lezer
message: vm fr 107 la bande magnetique vers le bas
message: vm nl 107 met de magneetstrook naar onder
message: vm fr 45 FRANCAIS
message: vm nl 45 NEDERLANDS
message: vm fr 52 Choisissez votre langue
message: vm nl 52 Kies uw taal
message: vm fr 54 Touchez la liste de votre choix
message: vm fr 46 Vote blanc
message: vm fr 47 Suppleants
message: vm fr 48 Retour aux listes
message: vm fr 49 Annuler
message: vm fr 50 Confirmer
message: vm fr 55 Vous avez choisi de voter blanc
message: vm fr 56 pour ce scrutin
message: vm fr 57 Oui, je vote blanc
message: vm fr 58 pour ce scrutin
message: vm fr 59 Non, je reviens aux listes
message: vm fr 38 Votre vote est enregistre
message: vm fr 39 Reprenez votre carte
message: vm fr 40 et deposez-la dans l'urne
message: vm fr 108 Merci
message: vm fr 89 CODE D'ACCES
message: vm nl 89 TOEGANGSCODE
message: vm fr 94 Effacer
message: vm nl 94 Wissen
)";

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: votemachine_shots OUTDIR\n", stderr);
        return 2;
    }
    const std::string out = std::string(argv[1]) + "/";
    using namespace vmtest;
    Station s(Family::Tessario, kDocsElection);
    const std::string card = s.BlankCard('N', "voter");
    auto shot = [&](const char* name) {
        return "snapshot " + out + "votemachine-" + name + ".png\n";
    };
    const std::string script =
        "until screen CODE within 20000\n" + KeypadEntry("1234") + shot("keypad") +
        KeypadEntry("567896") + "until screen Introduisez within 60000\n" + shot("waiting") +
        "insert vm " + card + "\n" + "until screen Choisissez within 20000\n" + shot("language") +
        Touch(195, 245) + "until screen Message 65 within 20000\n" + Touch(195, 245) +
        "until screen Touchez within 20000\n" + shot("lists") + Touch(108, 90) +
        "until screen DUPONT within 20000\n" + Touch(200, 70) + Touch(520, 70) + "wait 500\n" +
        shot("candidates") + Touch(160, 465) + "until screen AVENIR within 20000\n" +
        Touch(319, 90) + "until screen blanc within 20000\n" + shot("blank") + Touch(170, 245) +
        "until screen enregistre within 60000\n" + shot("recorded") + "off\n";
    const int code = s.Run(script);
    std::fputs(s.output().c_str(), stdout);
    return code == kSwitchedOff ? 0 : 1;
}

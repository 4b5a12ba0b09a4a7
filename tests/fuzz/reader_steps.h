// The reader commands the reader targets run, one step at a time, shared with the program
// that records the emulated readers' answers for the seed corpora, so that a recorded answer
// meets the command it was given for.
#pragma once

#include <cstring>

#include "LECTEUR.h"
#include "cardtes.h"
#include "pc.h"
#include "urncrd.h"

namespace readersteps {

inline constexpr int kSteps = 6;
inline constexpr char kVotedCard[] = "4Z2C70ABCDN 12";

inline void Tessario(CCardReaderTes& driver, int kind, int step) {
    char text[256] = {};
    switch (kind % 10) {
        case 0:
            driver.ReadCommande(text);
            break;
        case 1:
            driver.WriteCommande(kVotedCard);
            break;
        case 2:
            driver.EjectCommande(static_cast<unsigned char>(step & 1));
            break;
        case 3:
            driver.StatusCommande();
            break;
        case 4:
            driver.WaitCard();
            break;
        case 5:
            driver.GetVersionCommande(text);
            break;
        case 6:
            driver.GetProtocol(text);
            break;
        case 7:
            driver.CardPosition();
            break;
        case 8:
            driver.CaptureCard();
            break;
        default:
            driver.WaitTillCardRemoved();
            break;
    }
}

// Calls the background step and a collecting operation until it gives an answer or three
// seconds of machine time have passed, as the ballot box's polling loop does.
inline int Collect(CCardReaderUrneManager& reader, int (CCardReaderUrneManager::*collect)(char*),
                   char* reply) {
    int r = -1;
    for (int ms = 0; ms < 1000 && r == -1; ++ms) {
        reader.CheckQueue();
        r = (reader.*collect)(reply);
        if (r == -1) {
            dos::delay(1);
        }
    }
    return r;
}

// The ballot box's readers (urn reader and validator).
inline void Box(CCardReaderUrneManager& reader, int kind, int step) {
    char reply[256] = {};
    switch (kind % 7) {
        case 0:
            reader.SendReadCommande(reply);
            Collect(reader, &CCardReaderUrneManager::ReadCommande, reply);
            break;
        case 1:
            reader.SendEjectCommande(static_cast<unsigned char>(step & 1));
            Collect(reader, &CCardReaderUrneManager::EjectCommande, reply);
            break;
        case 2:
            reader.SendStatusCommande();
            Collect(reader, &CCardReaderUrneManager::StatusCommande, reply);
            break;
        case 3:
            Collect(reader, &CCardReaderUrneManager::Tempo, reply);
            break;
        case 4:
            for (int ms = 0; ms < 200 && reader.WaitCard() != 'a'; ++ms) {
                reader.CheckQueue();
                dos::delay(1);
            }
            break;
        case 5:
            reader.SendDeblock();
            Collect(reader, &CCardReaderUrneManager::Deblock, reply);
            break;
        default:
            reader.SendWriteCommande(kVotedCard);
            Collect(reader, &CCardReaderUrneManager::WriteCommande, reply);
            break;
    }
}

// The voting terminal's reader through the voting machine's facade.
inline void Terminal(int kind, int step) {
    char card[256] = {};
    switch (kind % 6) {
        case 0:
            CardReaderRead(card);
            break;
        case 1:
            CardReaderWrite(kVotedCard);
            break;
        case 2:
            CardReaderEject(static_cast<unsigned char>(step & 1));
            break;
        case 3:
            CardReaderStatus();
            break;
        case 4:
            CardReaderTempo();
            break;
        default:
            CardReaderWaitCard();
            break;
    }
    CardReaderCheckQueue();
}

}  // namespace readersteps

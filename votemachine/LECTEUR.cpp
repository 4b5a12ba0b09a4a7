/*
 * Forwards the program's card commands to the single reader that CCardReaderManager holds, so
 * callers need not know which model is fitted. InitLibCardReader must come first: without a reader
 * the forwarding calls answer kNoCardReader or null, except CardReaderCheckQueue, which answers 0.
 * CardReaderEject adds logic of its own, repeating the command while the card stays in the slot.
 */
#include "LECTEUR.h"

#include "CARDORV.h"
#include "cardtes.h"
#include "ctimer.h"

const s_Parameters s_ParametersMachine = {0x300, 5, 1, 0xFA, 0, 0, 0, 0};

namespace {

constexpr int kCardInMouth = 97;
constexpr int kCardInside = 200;
constexpr int kEjectAttempts = 5;
constexpr std::uint32_t kRemovalTicks = 100;

// Asked anew on each use, so no pointer is kept here that could outlive DestroyLibCardReader.
CCardReaderManager* Reader() {
    return CCardReaderManager::Inst();
}

}  // namespace

int InitLibCardReader(e_PcType type) {
    switch (type) {
        case PC_ORVAN_VOTE_1:
        case PC_ORVAN_VOTE_2:
            CCardReaderOrvan::Instance();
            return 0;
        case PC_TESSARIO_VOTE:
        case PC_TESSARIO_VOTE_2:
            CCardReaderTes::Instance();
            return 0;
        default:
            return -1;
    }
}

void DestroyLibCardReader() {
    CCardReaderManager::DestroyInst();
}

CCardReaderManager* GetLibCardReader() {
    return Reader();
}

int Lecteur_Init(s_Parameters* params) {
    return Reader() ? Reader()->LecteurInit(params) : kNoCardReader;
}

int CardReaderRead(char* card) {
    return Reader() ? Reader()->ReadCommande(card) : kNoCardReader;
}

int CardReaderWrite(const char* data) {
    return Reader() ? Reader()->WriteCommande(data) : kNoCardReader;
}

int CardReaderEject(unsigned char side) {
    CCardReaderManager* reader = Reader();
    if (!reader)
        return kNoCardReader;
    CTimer timer;
    timer.SetTimer();
    int result = 0;
    int attempts = 0;
    // Only 97 leads to another eject; a different result ends the loop at once.
    do {
        result = reader->EjectCommande(side);
        // Restarted once the command has returned, so the time the eject itself takes is not
        // counted in the 100 ticks.
        timer.SetTimer();
        while (result == kCardInMouth && timer.TimerCompare(kRemovalTicks))
            result = reader->WaitTillCardRemoved();
        ++attempts;
    } while (attempts < kEjectAttempts && result == kCardInMouth);
    // A card taken during the fifth attempt matches neither test, so the reader's own result is
    // returned.
    if (attempts == kEjectAttempts) {
        if (result == kCardInMouth)
            return kEjectCardInMouth;
        if (result == kCardInside)
            return kEjectCardInside;
    }
    return result;
}

int CardReaderStatus() {
    return Reader() ? Reader()->StatusCommande() : kNoCardReader;
}

int CardReaderTempo() {
    return Reader() ? Reader()->Tempo() : kNoCardReader;
}

int CardReaderWaitCard() {
    return Reader() ? Reader()->WaitCard() : kNoCardReader;
}

int CardReaderCheckQueue() {
    if (Reader())
        Reader()->CheckQueue();
    return 0;
}

char* CardReaderCommandDirect(char c1, char c2, const char* data) {
    return Reader() ? Reader()->CommandDirect(c1, c2, data) : nullptr;
}

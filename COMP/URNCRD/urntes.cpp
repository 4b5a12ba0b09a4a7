/*
 * Adapts the TESSARIO driver to the ballot box's pattern of sending first and collecting later. A
 * Send call opens a transaction through Begin, runs the driver operation to its end and keeps the
 * result in m_iLastResult; the collecting call turns that into a reply text and closes the
 * transaction. While one is pending, further Send calls and WaitCard return 0 without reaching the
 * driver. Collecting with none pending leaves the caller's text unchanged.
 */
#include "urntes.h"

#include <cstring>

CCardReaderValidatorTes::CCardReaderValidatorTes() : m_Reader(TES_BALLOT_BOX) {}

CCardReaderUrneManager* CCardReaderValidatorTes::Instance() {
    return new CCardReaderValidatorTes;
}

bool CCardReaderValidatorTes::Begin() {
    if (m_cTransaction)
        return false;
    SetTransation();
    std::memset(m_szReply, 0, sizeof m_szReply);
    return true;
}

int CCardReaderValidatorTes::SendReadCommande(char*) {
    if (!Begin())
        return 0;
    m_iLastResult = static_cast<std::int16_t>(m_Reader.ReadCommande(m_szReply));
    return m_iLastResult;
}

// The return value is 0 whatever happened, so the outcome has to be read from the text: the card
// data after a driver result of 0, otherwise the status text from TestRetour.
int CCardReaderValidatorTes::ReadCommande(char* text) {
    if (!m_cTransaction)
        return 0;
    if (m_iLastResult != 0)
        TestRetour(m_iLastResult, text);
    else
        std::strcpy(text, m_szReply);
    ResetTransation();
    return 0;
}

int CCardReaderValidatorTes::SendWriteCommande(const char* text) {
    if (!Begin())
        return 0;
    m_iLastResult = static_cast<std::int16_t>(m_Reader.WriteCommande(text));
    return m_iLastResult;
}

// Serves EjectCommande and Deblock too. The number TestRetour returns is dropped: a kept 20 writes
// "x01" but still returns 0.
int CCardReaderValidatorTes::WriteCommande(char* text) {
    if (m_cTransaction) {
        TestRetour(m_iLastResult, text);
        ResetTransation();
    }
    return 0;
}

int CCardReaderValidatorTes::SendEjectCommande(unsigned char side) {
    if (!Begin())
        return 0;
    m_iLastResult = static_cast<std::int16_t>(m_Reader.EjectCommande(side));
    return m_iLastResult;
}

int CCardReaderValidatorTes::CloseConnection() {
    m_Reader.CloseConnection();
    return 0;
}

int CCardReaderValidatorTes::Tempo(char* text) {
    std::strcpy(text, "x00");
    return 0;
}

int CCardReaderValidatorTes::WaitCard() {
    if (m_cTransaction)
        return 0;
    return m_Reader.WaitCard();
}

int CCardReaderValidatorTes::SendStatusCommande() {
    if (!Begin())
        return 0;
    m_iLastResult = static_cast<std::int16_t>(m_Reader.StatusCommande());
    return m_iLastResult;
}

int CCardReaderValidatorTes::StatusCommande(char* text) {
    if (!m_cTransaction)
        return 0;
    // Closed before the switch because each case returns on its own.
    ResetTransation();
    // These codes are caught here because TestRetour would turn all three into "x00". Other codes
    // also pass on its number, so a kept 20 gives "x01" and returns 1.
    switch (m_iLastResult) {
        case 1:
            std::strcpy(text, "x82");
            return 0;
        case 97:
        case 200:
            std::strcpy(text, "x84");
            return 0;
        default:
            return TestRetour(m_iLastResult, text);
    }
}

int CCardReaderValidatorTes::TestRetour(int code, char* text) {
    const char* reply = nullptr;
    int result = 0;
    switch (code) {
        case 0:
        case 1:
        case 97:
        case 200:
            reply = "x00";
            break;
        case 20:
            reply = "x01";
            result = 1;
            break;
        case 2:
            reply = "x02";
            result = 2;
            break;
        case 3:
            reply = "x03";
            result = 3;
            break;
        case 10:
            reply = "x0c0";
            result = 10;
            break;
        case -160:  // line failures of the serial drivers
        case -161:
        case kTesLineError:
        case kTesPortClosed:
            reply = "x0d0";
            result = 9;
            break;
        case kTesUnexpected:
            reply = "x0e";
            break;
        default:
            // A validator reports any unlisted code as "x01" with 20. For other types only
            // kTesNotAllowed is translated; the rest leave reply null, so the text stays as it was
            // and the result is 0.
            if (m_cType == '1') {
                reply = "x01";
                result = 20;
            } else if (code == kTesNotAllowed) {
                reply = "x0d0";  // the urn reader takes a refused event as a line failure
                result = 9;
            }
            break;
    }
    if (reply)
        std::strcpy(text, reply);
    return result;
}

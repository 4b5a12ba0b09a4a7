/*
 * Owns the single reader pointer; clearing it lets a reader be recreated.
 */
#include "cardread.h"

CCardReaderManager* CCardReaderManager::m_pcInst = nullptr;

void CCardReaderManager::DestroyInst() {
    delete m_pcInst;
    m_pcInst = nullptr;
}

/*
 * Forwards calls to one DOS stream that the object owns: Open obtains it, and Close or the
 * destructor gives it back.
 */
#include "cfile.h"

#include <cstdio>

#include "dosfile.h"

// A failed open is not reported here; it shows when Read or Write returns -1.
CFile::CFile(const char* name, const char* mode) {
    Open(name, mode);
}

CFile::~CFile() {
    if (m_pFile)
        Close();
}

int CFile::Open(const char* name, const char* mode) {
    m_pFile = dos::fopen(name, mode);
    return m_pFile ? 0 : -1;
}

long CFile::Read(void* buffer, long length) {
    if (!m_pFile)
        return -1;
    // A negative length must not reach the cast, which would turn it into a huge size.
    if (length <= 0)
        return 0;
    return static_cast<long>(dos::fread(buffer, 1, static_cast<std::size_t>(length), m_pFile));
}

long CFile::Write(const void* buffer, long length) {
    if (!m_pFile)
        return -1;
    if (length <= 0)
        return 0;
    return static_cast<long>(dos::fwrite(buffer, 1, static_cast<std::size_t>(length), m_pFile));
}

char* CFile::GetLine(char* buffer, long length) {
    // The upper bound keeps length + 1 within a 32-bit int.
    if (!m_pFile || length < 0 || length > 0x7FFFFFFE)
        return nullptr;
    return dos::fgets(buffer, static_cast<int>(length + 1), m_pFile);
}

int CFile::Close() {
    if (m_pFile) {
        dos::fclose(m_pFile);
        m_pFile = nullptr;
    }
    return 0;
}

int CFile::Seek(long offset, int whence) {
    if (!m_pFile)
        return -1;
    return dos::fseek(m_pFile, offset, whence);
}

long CFile::FileSize() {
    if (!m_pFile)
        return -1;
    Seek(0, SEEK_END);
    long size = dos::ftell(m_pFile);
    dos::fseek(m_pFile, 0, SEEK_SET);
    return size;
}

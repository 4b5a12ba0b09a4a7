// A thin file class over the DOS file layer's streams. Without an open stream every
// operation returns -1 (GetLine null, Close 0).
#pragma once

namespace dos {
struct File;
}

class CFile {
  public:
    CFile() = default;
    CFile(const char* name, const char* mode);
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // At most `length` characters and the terminator (the buffer holds length + 1 bytes);
    // the buffer, or null at the end of the file, on error or without a stream.
    virtual char* GetLine(char* buffer, long length);
    virtual int Open(const char* name, const char* mode);  // 0, or -1
    virtual long Read(void* buffer, long length);          // bytes read, or -1
    virtual long Write(const void* buffer, long length);   // bytes written, or -1
    virtual int Close();
    virtual int Seek(long offset, int whence);  // 0, non-zero on error, -1 without stream
    // Length in bytes; the position is at the start afterwards.
    virtual long FileSize();

  private:
    dos::File* m_pFile = nullptr;
};

// The detector's record and the hardware-description file it writes.
#pragma once

#include "typepc.h"

class CHardDetecPc {
  public:
    CHardDetecPc() = default;
    virtual ~CHardDetecPc() = default;

    // Detects the PC type, keeps it in the record and writes c:\PcType.dat; the type, or -1
    // when the file could not be written whole (no file is left then).
    int DiscoverTypeOfPc();
    // Writes the record's six bytes to c:\PcType.dat (mode "w"); the bytes written, or -1
    // when the file cannot be opened.
    int CreateDefinitionFile();

    const CTypePc& Record() const { return m_TypePc; }

  private:
    CTypePc m_TypePc;
};

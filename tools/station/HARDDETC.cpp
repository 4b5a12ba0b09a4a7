#include "HARDDETC.h"

#include "cfile.h"
#include "dosfile.h"
#include "pcdetec.h"

namespace {
constexpr char kDefinitionFile[] = "c:\\PcType.dat";
constexpr int kRecordBytes = 6;
}  // namespace

int CHardDetecPc::DiscoverTypeOfPc() {
    CDetecPC detector;
    int type = detector.TypeOfPc();
    m_TypePc.SetPcType(static_cast<e_PcType>(type));
    if (type >= 0) {
        // The file is written for an unrecognised PC too (type 0). A file that is not whole
        // would give the programs a wrong type: it is removed and the run fails.
        if (CreateDefinitionFile() != kRecordBytes) {
            dos::unlink(kDefinitionFile);
            type = -1;
        }
    }
    return type;
}

int CHardDetecPc::CreateDefinitionFile() {
    CFile file(kDefinitionFile, "w");
    unsigned char bytes[kRecordBytes];
    m_TypePc.ToBytes(bytes);
    return static_cast<int>(file.Write(bytes, kRecordBytes));
}

// hwdetect: detects the station PC's type, writes c:\PcType.dat and exits with the type. It
// prints nothing and asks nothing: critical DOS errors are ignored and Ctrl-Break does not
// stop it.
#include "HARDDETC.h"
#include "harderr.h"
#include "pc.h"
#include "stationtools.h"

namespace {

int Reader_Error_Handler(int, int, int, int) {
    dos::hardresume(dos::kIgnore);
    return dos::kIgnore;
}

int c_break() {
    return 1;
}

}  // namespace

int hwdetect(int, char*[]) {
    int result;
    {
        CHardDetecPc detector;
        dos::harderr(Reader_Error_Handler);
        dos::ctrlbrk(c_break);
        result = detector.DiscoverTypeOfPc();
    }
    dos::harderr(nullptr);
    dos::ctrlbrk(nullptr);
    return result & 0xFF;  // 255 when the file could not be written
}

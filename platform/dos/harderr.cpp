// DOS critical errors: the program's handler asked about an empty drive or a write-protected
// diskette, as INT 24h did.
#include <cstdlib>

#include "drivestate.h"
#include "fileinternal.h"
#include "harderr.h"

namespace dos {

namespace {

CriticalHandler g_handler = nullptr;
int g_answer = -1;

// Asks the critical-error handler; the answer to the failing operation.
int Ask(char drive, int code, bool writing) {
    if (g_handler == nullptr) {
        return kFail;
    }
    g_answer = -1;
    const int ax = (writing ? 0x0100 : 0) | (drive - 'a');
    const int r = g_handler(code, ax, 0, 0);
    const int answer = g_answer >= 0 ? g_answer : r;
    g_answer = -1;
    return answer;
}

// Checks a drive before an operation, as DOS does: an empty drive (any access) or a
// write-protected diskette (a write) calls the handler, which may retry after the operator

}  // namespace

namespace internal {

bool DriveCheck(char drive, bool writing) {
    if (drive == 0) {
        return true;
    }
    for (;;) {
        int code;
        if (!internal::DriveReady(drive)) {
            code = kErrNotReady;
        } else if (writing && internal::WriteProtected(drive)) {
            code = kErrWriteProtect;
        } else {
            return true;
        }
        const int answer = Ask(drive, code, writing);
        if (answer == kRetry) {
            continue;
        }
        if (answer == kAbort) {
            std::exit(3);
        }
        return false;
    }
}

}  // namespace internal

void harderr(CriticalHandler handler) {
    g_handler = handler;
}

void hardresume(int answer) {
    g_answer = answer;
}

void hardretn(int code) {
    (void)code;  // the failing call reports failure (-1) to the program
    g_answer = kFail;
}

}  // namespace dos

// The hardware probes of the detector: the ORVAN ROM signatures, the TESSARIO card readers
// on COM2 and COM1, and the keyboard's echo.
#pragma once

class CDetecPC {
  public:
    // The PC type: the ORVAN ROM test, then, when it finds nothing, the TESSARIO test.
    int TypeOfPc();
    // 1, 2, 3 or 4 for the first ROM signature that matches, in that order; 0 when none does.
    int VerifyOrvan();
    // 5 (a reader on COM2 only, no keyboard), 8 (readers on both ports and a keyboard) or 0.
    int VerifyTessario();

    // Copies `length` bytes (at most 15) from the far address (segment in the high 16 bits,
    // offset in the low 16 bits) into the 16-byte buffer, appends a NUL, returns the buffer.
    char* ReadMemory(char* buffer, unsigned long address, unsigned int length);
    // The keyboard answers its echo command.
    bool Keyboard();
    // The TESSARIO readers that answer: bit 0 COM2, bit 1 COM1.
    unsigned char CardReader();

    // The keyboard controller's input buffer empties (at most 1,000,000 status reads), then
    // the command goes to it. Not used by the detection.
    void kbWaitForReady();
    void KbSendCommand(unsigned char command);
};

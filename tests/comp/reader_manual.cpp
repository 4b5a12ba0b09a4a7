// A manual check in real time: a TESSARIO reader reads a card a person puts into its slot.
//
//   MACHINE_COM2=tessario:hand STATION_DIR=/tmp/station build/tests/bin/reader_manual [TEXT]
//
// Then copy a card file into /tmp/station/readers/hand/slot/ (an empty file is a blank
// card). The program reads it, writes TEXT onto it when given, ejects it and waits until the
// card file is moved out of the slot again. Not run by ctest.
#include <cstdio>
#include <cstring>

#include "cardtes.h"
#include "ctimer.h"
#include "pc.h"

namespace {

int ReaderManual(int argc, char** argv) {
    CCardReaderTes reader;
    s_Parameters p{};
    p.iComPort = 1;  // COM2
    p.iComParam = 0xFA;
    int r = reader.LecteurInit(&p);
    if (r != 0) {
        std::printf("no reader on COM2 (%d)\n", r);
        return 1;
    }
    char text[128] = "";
    reader.GetVersionCommande(text);
    std::printf("reader: %s, protocol level %d\nwaiting for a card...\n", text, reader.Protocol());
    std::fflush(stdout);
    while ((r = reader.WaitCard()) != 97 && r != 200)
        dos::delay(500);
    r = reader.ReadCommande(text);
    if (r == 0)
        std::printf("card read: \"%s\"\n", text);
    else
        std::printf("card not read: %d\n", r);
    if (argc > 1) {
        r = reader.WriteCommande(argv[1]);
        std::printf("write \"%s\": %d\n", argv[1], r);
    }
    r = reader.EjectCommande(0);
    std::printf("ejected (%d); take the card out of the slot\n", r);
    std::fflush(stdout);
    CTimer timer;
    timer.SetTimer();
    while (reader.WaitTillCardRemoved() == 97 && timer.TimerCompare(19 * 120))
        dos::delay(500);
    std::printf("done\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return ReaderManual(argc, argv);
}

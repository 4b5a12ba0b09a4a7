// The facade with no device objects: before InitLibrary, and for a PC type without a family.
// A program of its own, so that nothing was created before.
#include <gtest/gtest.h>

#include "liburne.h"
#include "machine.h"
#include "pc.h"

using machine::Machine;
using machine::MachineScope;

namespace {

// Without device objects the facade answers with -200 and leaves reply buffers and ports
// untouched. ExpectNoDevices checks this for both port numbers, and the test runs it twice: before
// any InitLibrary call, and again after InitLibrary has refused six PC types. The timers behave
// differently, since they exist after those refused calls and are gone again after FreeResource.
void ExpectNoDevices() {
    unsigned char ports[] = {1, 2};
    // The buffer starts with known text and is compared after both ports, so a write by one of the
    // reply functions would show.
    char reply[100] = "unchanged";
    for (unsigned char& port : ports) {
        SCOPED_TRACE(int(port));
        EXPECT_EQ(GetCardReader(&port), nullptr);
        s_Parameters params{};
        const int results[] = {
            LecteurInit(&port, &params),
            LecteurRead(&port),
            LecteurValide(&port, reply),
            LecteurEnregistre(&port, reply),
            LecteurWrite(&port, "card"),
            LecteurStatusWrite(&port, reply),
            LecteurEject(&port, 1),
            LecteurStatusEject(&port, reply),
            CloseConnection(&port),
            LecteurPutTempo(&port, reply),
            LecteurStatusFeed(&port),
            GetVersionCommande(&port, reply),
            GetProtocol(&port, reply),
            LecteurDeblock(&port),
            LecteurStatusDeblock(&port, reply),
            LecteurGetPosition(&port),
            LecteurVide(&port, reply),
            Lecteur_CardPosition(&port),
        };
        for (int r : results)
            EXPECT_EQ(r, -200);
        // CheckQueue is the exception among the reader calls: it answers 0 here, not -200.
        EXPECT_EQ(CheckQueue(&port), 0);
    }
    EXPECT_STREQ(reply, "unchanged");
    EXPECT_EQ(Getch(0), -200);
    EXPECT_EQ(Kbhit(0, 0), -200);
    EXPECT_EQ(Lecteur_Set_Led(ports, 1), -200);
    // 256 - 200 = 56, which is 0x38.
    EXPECT_EQ(ReadBatteryState(), 0x38) << "the low byte of -200";
    EXPECT_EQ(Lcd_Affiche(0, 0, "TEXT"), -200);
    // These four return nothing, so the test checks that they come back and that the port read
    // below still gives 0xFF.
    Light_LED(0x28);
    Battery_On();
    Battery_Off();
    Lcd_Init();
    EXPECT_EQ(dos::inportb(0x3E0), 0xFF) << "nothing there, nothing written";
}

TEST(FacadeWithoutDevices, EveryFunctionAnswersWithoutAnObject) {
    Machine m;
    MachineScope scope(m);
    m.SetTicks(777);
    ExpectNoDevices();
    EXPECT_EQ(GetTimer(1), 0u);
    // SetTimer returns 0 although the clock stands at 777, because there is no timer to store the
    // value in. CurrentTime needs no object and still returns 777.
    EXPECT_EQ(SetTimer(2), 0u);
    EXPECT_EQ(TimerCompare(1, 100), 0);
    EXPECT_EQ(CurrentTime(), 777u);

    // The value 9 is cast in to cover a number outside the named types.
    for (e_PcType type : {PC_UNKNOWN, PC_ORVAN_VOTE_1, PC_ORVAN_VOTE_2, PC_TESSARIO_VOTE,
                          PC_TESSARIO_VOTE_2, static_cast<e_PcType>(9)})
        EXPECT_EQ(InitLibrary(type), -200) << type;
    ExpectNoDevices();
    // The timers are there for every type.
    EXPECT_EQ(SetTimer(1), CurrentTime());
    EXPECT_EQ(GetTimer(1), CurrentTime());
    EXPECT_EQ(TimerCompare(1, 100), 1);
    FreeResource();
    EXPECT_EQ(GetTimer(1), 0u);
}

}  // namespace

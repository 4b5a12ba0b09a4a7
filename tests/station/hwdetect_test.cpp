/*
 * Runs hwdetect inside the test process on an emulated PC and checks its exit code, its silence
 * and the record it writes to PcType.dat on C:. A Pc describes the hardware; HwDetect builds the
 * machine from it and makes it current through its scope, then Run calls the tool. The scratch
 * drives have to exist before the HwDetect, because the readers keep their card directories under
 * them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "card_slots.h"
#include "drives.h"
#include "harderr.h"
#include "machine.h"
#include "scratch.h"
#include "stationtools.h"
#include "tessario_emulator.h"
#include "toolrun.h"
#include "uart8250.h"

namespace {

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Real-mode addressing, sixteen bytes per segment step: C000:0087 becomes 0xC0087 and FE9D:0022
// becomes 0xFE9F2.
std::uint32_t Linear(unsigned segment, unsigned offset) {
    return (segment << 4) + offset;
}

// What a station PC has: ROM texts, TESSARIO readers on COM1 and COM2, a keyboard.
struct Pc {
    // Labels a failing case only; the machine is not built from it.
    const char* name;
    std::vector<std::pair<std::uint32_t, std::string>> rom;
    bool readerCom1 = false;
    bool readerCom2 = false;
    bool keyboard = true;
};

const std::string kTerminal = "Voting Terminal";
const std::string kBios1 = "Version 1.0.1";
const std::string kBios2 = "Version 2.0.0";

class HwDetect {
  public:
    // The keyboard is settled in the configuration before the machine exists; ROM texts and
    // readers are added to the finished machine.
    HwDetect(const Pc& pc, const testsupport::ScratchDrives& drives)
        : machine_(Config(pc)), scope_(machine_) {
        for (const auto& [at, text] : pc.rom) {
            machine_.LoadRom(at, text);
        }
        if (pc.readerCom1) {
            com1 = Attach(0, drives.dir() / "readers/urn");
        }
        if (pc.readerCom2) {
            com2 = Attach(1, drives.dir() / "readers/validator");
        }
    }
    int Run(std::string& output) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int code = RunTool(hwdetect, {"hwdetect"});
        output =
            ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
        return code;
    }
    // Null where the port has no reader. The reader itself is handed to the port, so these
    // pointers own nothing and are for use only while this object lives.
    machine::TessarioReaderEmulator* com1 = nullptr;
    machine::TessarioReaderEmulator* com2 = nullptr;

  private:
    static machine::MachineConfig Config(const Pc& pc) {
        machine::MachineConfig config;
        config.keyboard = pc.keyboard;
        return config;
    }
    machine::TessarioReaderEmulator* Attach(int com, const std::string& dir) {
        auto reader = std::make_unique<machine::TessarioReaderEmulator>(machine::CardSlots(dir));
        // Taken before the move, which leaves the unique_ptr empty.
        machine::TessarioReaderEmulator* raw = reader.get();
        machine_.Com(com)->Attach(std::move(reader));
        return raw;
    }
    machine::Machine machine_;
    // Declared after machine_, so the scope ends before the machine it refers to is destroyed.
    machine::MachineScope scope_;
};

// The type byte and five zeros. The list constructor keeps the zeros, where a C string would end
// at the first one.
std::string Record(int type) {
    return std::string{static_cast<char>(type), 0, 0, 0, 0, 0};
}

TEST(HwDetect, DecidesThePcType) {
    struct Case {
        Pc pc;
        int type;
    };
    // Rows that stop after the ROM list take the defaults: no readers, but a keyboard. The mixed
    // rows pin the order of decision: the second terminal text beats BIOS 1.0.1 (2, not 3), and
    // BIOS 1.0.1 beats two readers with a keyboard (3, not 8). The explicit length 15 keeps the
    // text behind the NUL in the cut signature.
    const std::vector<Case> cases = {
        {{"terminal ROM, first variant", {{Linear(0xC000, 0x0087), kTerminal}}}, 1},
        {{"terminal ROM, second variant", {{Linear(0xC000, 0x00DF), kTerminal}}}, 2},
        {{"second terminal variant before BIOS 1.0.1",
          {{Linear(0xC000, 0x00DF), kTerminal}, {Linear(0xFE9D, 0x0022), kBios1}}},
         2},
        {{"BIOS 1.0.1", {{Linear(0xFE9D, 0x0022), kBios1}}}, 3},
        {{"BIOS 2.0.0", {{Linear(0xC7FC, 0x0019), kBios2}}}, 4},
        {{"BIOS text at the wrong place", {{Linear(0xFE9D, 0x0023), kBios1}}}, 0},
        {{"ROM signature cut by a NUL",
          {{Linear(0xC000, 0x0087), std::string("Voting\0Terminal", 15)}}},
         0},
        {{"ROM wins over the readers", {{Linear(0xFE9D, 0x0022), kBios1}}, true, true, true}, 3},
        {{"reader on COM2, no keyboard", {}, false, true, false}, 5},
        {{"reader on COM2 and a keyboard", {}, false, true, true}, 0},
        {{"readers on both ports and a keyboard", {}, true, true, true}, 8},
        {{"readers on both ports, no keyboard", {}, true, true, false}, 0},
        {{"reader on COM1 only, keyboard", {}, true, false, true}, 0},
        {{"reader on COM1 only, no keyboard", {}, true, false, false}, 0},
        {{"nothing at all", {}, false, false, false}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pc.name);
        testsupport::ScratchDrives drives;
        HwDetect pc(c.pc, drives);
        std::string output;
        EXPECT_EQ(pc.Run(output), c.type);
        EXPECT_EQ(output, "") << "the detector prints nothing";
        EXPECT_EQ(ReadFile(drives.c("PcType.dat")), Record(c.type));
        // A ROM text that is present but gives type 0 did not match, so it does not count as a ROM
        // decision.
        const bool rom = !c.pc.rom.empty() && c.type != 0;
        for (auto* reader : {pc.com1, pc.com2}) {
            if (reader != nullptr) {
                // The readers are probed only when no ROM signature matched.
                EXPECT_EQ(reader->counts().frames, rom ? 0 : 1);
            }
        }
    }
}

// The same PC with both readers answering is type 8. With COM1 silent only COM2 is left, and as a
// keyboard is attached that is 0, not 5.
TEST(HwDetect, AReaderThatDoesNotAnswerIsNotCounted) {
    testsupport::ScratchDrives drives;
    HwDetect pc({"silent reader on COM1", {}, true, true, true}, drives);
    pc.com1->SetFrameFault(machine::FrameAnswer::Silence);
    std::string output;
    EXPECT_EQ(pc.Run(output), 0);
    EXPECT_EQ(ReadFile(drives.c("PcType.dat")), Record(0));
}

TEST(HwDetect, AFileThatCannotBeWrittenWholeIsAFailure) {
    struct Case {
        const char* name;
        long long freeBytes;  // on C:, -1: the disk's own
        bool writeProtected;
    };
    for (const Case& c : {Case{"C: write-protected", -1, true},
                          Case{"C: full after 3 bytes", 3, false}, Case{"C: full", 0, false}}) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDrives drives;
        if (c.writeProtected) {
            // This PC is type 4, so an overwritten record would differ from the 8 put here.
            WriteFile(drives.c("PcType.dat"), Record(8));  // from an earlier run
        }
        dos::SetFreeSpace('c', c.freeBytes);
        dos::SetWriteProtected('c', c.writeProtected);
        // The ROM text matches, so detection succeeds and only the writing can fail.
        HwDetect pc({"BIOS 2.0.0", {{Linear(0xC7FC, 0x0019), kBios2}}}, drives);
        std::string output;
        EXPECT_EQ(pc.Run(output), 255);
        EXPECT_EQ(output, "");
        if (c.writeProtected) {
            EXPECT_EQ(ReadFile(drives.c("PcType.dat")), Record(8)) << "C: is not touched";
        } else {
            // With 3 bytes free, half of the six-byte record would fit; that half must not remain.
            EXPECT_FALSE(FileExists(drives.c("PcType.dat"))) << "no partial file is left";
        }
        dos::SetWriteProtected('c', false);
    }
}

}  // namespace

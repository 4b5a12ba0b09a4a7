// Records what the emulated readers answer to the reader targets' commands and writes it as
// seed inputs of the tessario and orvan targets (their input format: the first byte, then
// each answer as a length byte and its bytes). Used by make-corpus.sh:
//   fuzz_record_answers CORPUS_DIR
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "LECTEUR.h"
#include "card_slots.h"
#include "cardtes.h"
#include "comlib.h"
#include "machine.h"
#include "orvan_emulator.h"
#include "reader_link.h"
#include "reader_steps.h"
#include "tessario_emulator.h"
#include "transcod.h"
#include "typepc.h"
#include "uart8250.h"
#include "urnorvan.h"
#include "urntes.h"

namespace {

// Sits between the host and an emulated reader and keeps the reader's answers, cut where the
// host speaks again. On an echo-paced link the two sides' echoes are left out.
class Recorder : public machine::SerialPeer, public machine::SerialLine {
  public:
    Recorder(std::unique_ptr<machine::SerialPeer> device, bool echoes)
        : device_(std::move(device)), echoes_(echoes) {}

    // The recorder gives itself to the reader as its line, so both directions pass through it.
    // line_ is set first because the reader may already use the line while it is being connected;
    // on null the order is reversed.
    void Connect(machine::SerialLine* line) override {
        if (line != nullptr) {
            line_ = line;
            device_->Connect(this);
        } else {
            device_->Connect(nullptr);  // the reader may still look at the line
            line_ = nullptr;
        }
    }
    void Receive(std::uint8_t byte, const machine::LineSettings& settings,
                 std::uint8_t errors) override {
        // Only the oldest unreturned reader byte counts as an echo. If the reader sent 0x06 and
        // the host returns 0x06, the byte is dropped from the queue and the answer under way isn't
        // cut. It still goes on to the reader, which paces itself by it.
        if (echoes_ && !sentByDevice_.empty() && sentByDevice_.front() == byte) {
            sentByDevice_.pop_front();  // the host's echo of the reader's byte
        } else {
            // A byte of the host's own ends the answer collected so far. Later bytes of the same
            // command find current_ empty and add nothing.
            Cut();
            if (echoes_) {
                sentByHost_.push_back(byte);
            }
        }
        device_->Receive(byte, settings, errors);
    }
    void ModemOutputs(bool dtr, bool rts) override { device_->ModemOutputs(dtr, rts); }
    void HostSettingsChanged(const machine::LineSettings& s) override {
        device_->HostSettingsChanged(s);
    }

    void Transmit(std::uint8_t byte, const machine::LineSettings& settings,
                  std::uint8_t errors) override {
        // The mirror of Receive: a byte that matches the oldest unechoed host byte is no part of
        // an answer, though the host still gets it below.
        if (echoes_ && !sentByHost_.empty() && sentByHost_.front() == byte) {
            sentByHost_.pop_front();  // the reader's echo of the host's byte
        } else {
            current_ += static_cast<char>(byte);
            if (echoes_) {
                sentByDevice_.push_back(byte);
            }
        }
        line_->Transmit(byte, settings, errors);
    }
    void SetModemInputs(const machine::ModemInputs& lines) override {
        line_->SetModemInputs(lines);
    }
    machine::LineSettings HostSettings() const override { return line_->HostSettings(); }
    machine::Machine& Owner() override { return line_->Owner(); }

    machine::SerialPeer* device() const { return device_.get(); }

    // The input of a reader target: the first byte, then the answers.
    std::string Input(std::uint8_t first) {
        // The last answer has no host byte after it to end it, so it is closed here.
        Cut();
        std::string out(1, static_cast<char>(first));
        for (const std::string& a : answers_) {
            // A length byte holds at most 255, so an answer of 300 bytes becomes a piece of 255
            // and one of 45. Cut stores no empty answers, so no piece has length 0.
            for (std::size_t at = 0; at < a.size(); at += 255) {
                const std::string piece = a.substr(at, 255);
                out += static_cast<char>(piece.size());
                out += piece;
            }
        }
        return out;
    }

  private:
    void Cut() {
        if (!current_.empty()) {
            answers_.push_back(current_);
            current_.clear();
        }
    }

    std::unique_ptr<machine::SerialPeer> device_;
    bool echoes_;
    // Not owned, and null until Connect; Transmit and the calls that query the line need it set.
    machine::SerialLine* line_ = nullptr;
    // Bytes still waiting for their echo, oldest first, one queue for each direction; both stay
    // empty when echoes_ is false.
    std::deque<std::uint8_t> sentByHost_, sentByDevice_;
    std::string current_;
    std::vector<std::string> answers_;
};

// Binary mode keeps the length bytes and answers unchanged. The directory must already exist,
// since the stream creates only the file.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The card the recorded sessions read: a validator's empty record (TESSARIO digits or text).
constexpr char kCardText[] = "Z3BI90B2DBN                          ";

// The modes are the target's remainders of the first byte by 4: 0 and 1 run the driver, 2 and 3
// the validator class with type '1' or '2'. As the first byte, a mode below 4 also gives 0 when
// divided by 4, so the target starts at command 0, as the loops here do.
std::string TessarioSession(const std::string& dir, int mode) {
    machine::Machine m;
    machine::MachineScope scope(m);
    machine::CardSlots slots(dir);
    auto emulator = std::make_unique<machine::TessarioReaderEmulator>(slots);
    auto recorder = std::make_unique<Recorder>(std::move(emulator), false);
    // The port takes ownership, so the pointer is kept before the move; it is good for as long as
    // m lives, which covers the call to Input at the end.
    Recorder* r = recorder.get();
    m.Com(0)->Attach(std::move(recorder));
    const char* digits = CTransCodeTessario::Instance()->Encoding(kCardText);
    slots.Insert("card", digits != nullptr ? digits : "");
    s_Parameters p{};
    p.iComPort = 0;
    p.iComParam = 0xFA;
    if (mode < 2) {
        CCardReaderTes driver(mode == 1 ? TES_BALLOT_BOX : TES_VOTING_MACHINE);
        driver.LecteurInit(&p);
        for (int step = 0; step < readersteps::kSteps; ++step) {
            // Steps 0 to 5 reach the first six of the ten commands, from reading to the version
            // request.
            readersteps::Tessario(driver, step, step);
        }
        driver.CloseConnection();
    } else {
        CCardReaderValidatorTes box;
        box.SetType(mode == 2 ? '1' : '2');
        box.LecteurInit(&p);
        for (int step = 0; step < readersteps::kSteps; ++step) {
            readersteps::Box(box, step, step);
        }
        box.CloseConnection();
    }
    return r->Input(static_cast<std::uint8_t>(mode));
}

// Modes 0, 1 and 2 are the target's remainders by 3, and each gives 0 when divided by 3, so replay
// begins at command 0 here too.
std::string OrvanSession(const std::string& dir, int mode) {
    machine::Machine m;
    machine::MachineScope scope(m);
    machine::CardSlots slots(dir);
    slots.Insert("card", kCardText);
    std::string input;
    if (mode == 1) {
        auto emulator =
            std::make_unique<machine::OrvanReaderEmulator>(slots, machine::OrvanTransport::Serial);
        auto recorder = std::make_unique<Recorder>(std::move(emulator), false);
        Recorder* r = recorder.get();
        m.Com(0)->Attach(std::move(recorder));
        scom port{};
        CCardReaderValidatorOrvan validator;
        validator.SetPointerCom(&port);
        // The same values as in the target, so that the host side opens the line alike in
        // recording and replay.
        s_Parameters params{0, 0, 0, 9, 10, 1, 1, 0};
        validator.LecteurInit(&params);
        for (int step = 0; step < readersteps::kSteps; ++step) {
            readersteps::Box(validator, step, step);
        }
        validator.CloseConnection();
        return r->Input(1);
    }
    // 0x3E8 is the 1000 given as iAddress below, and the interrupt 5 matches iIrq.
    machine::ReaderLinkPort link(m, mode == 0 ? 0x3E8 : 0x300, 5);
    auto emulator =
        std::make_unique<machine::OrvanReaderEmulator>(slots, machine::OrvanTransport::EchoLink);
    auto recorder = std::make_unique<Recorder>(std::move(emulator), true);
    Recorder* r = recorder.get();
    link.Attach(std::move(recorder));
    if (mode == 0) {
        CCardReaderUrneOrvan urn;
        s_Parameters params{};
        params.iAddress = 1000;
        params.iIrq = 5;
        urn.LecteurInit(&params);
        for (int step = 0; step < readersteps::kSteps; ++step) {
            readersteps::Box(urn, step, step);
        }
        urn.CloseConnection();
    } else {
        InitLibCardReader(PC_ORVAN_VOTE_1);
        s_Parameters params = s_ParametersMachine;
        Lecteur_Init(&params);
        for (int step = 0; step < readersteps::kSteps; ++step) {
            readersteps::Terminal(step, step);
        }
        // Shut down before Input is called, so that anything exchanged while closing is still
        // recorded.
        DestroyLibCardReader();
    }
    return r->Input(static_cast<std::uint8_t>(mode));
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: fuzz_record_answers CORPUS_DIR\n", stderr);
        return 2;
    }
    const std::string out = argv[1];
    const std::string work =
        (std::filesystem::temp_directory_path() / "urne-record-answers").string();
    // Clears what an interrupted run may have left, so that each session starts with its own new
    // card directory.
    std::filesystem::remove_all(work);
    // The names are indexed by mode, so their order must follow the branches of the session
    // functions: mode 2 here is the validator, but in kOrvan it is the terminal.
    static const char* const kTessario[] = {"vm-driver", "bb-driver", "validator", "urn"};
    static const char* const kOrvan[] = {"urn", "validator", "terminal"};
    for (int mode = 0; mode < 4; ++mode) {
        const std::string dir = work + "/t" + std::to_string(mode);
        Write(out + "/tessario/" + kTessario[mode], TessarioSession(dir, mode));
    }
    for (int mode = 0; mode < 3; ++mode) {
        const std::string dir = work + "/o" + std::to_string(mode);
        Write(out + "/orvan/" + kOrvan[mode], OrvanSession(dir, mode));
    }
    std::filesystem::remove_all(work);
    return 0;
}

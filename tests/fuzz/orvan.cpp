// The ORVAN readers against a reader whose every answer comes from the input: the ballot
// box's urn reader on the echo-paced link and its validator on a serial line, and the voting
// terminal's reader through the voting machine's reader facade. The first input byte chooses
// the reader and the first command; commands run until the input is used up.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "LECTEUR.h"
#include "comlib.h"
#include "dosfile.h"
#include "fuzzsupport.h"
#include "reader_link.h"
#include "reader_steps.h"
#include "typepc.h"
#include "uart8250.h"
#include "urnorvan.h"

namespace {

void BoxCommands(CCardReaderUrneManager& reader, const fuzzsupport::InputPeer& peer, int first) {
    for (int step = 0; step < readersteps::kSteps && !peer.Exhausted(); ++step) {
        readersteps::Box(reader, first + step, step);
    }
    reader.CloseConnection();
}

void TerminalCommands(const fuzzsupport::InputPeer& peer, int first) {
    for (int step = 0; step < readersteps::kSteps && !peer.Exhausted(); ++step) {
        readersteps::Terminal(first + step, step);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string_view answers(reinterpret_cast<const char*>(data + 1), size - 1);
    const int first = data[0] / 3;
    // One machine for the whole run: making one costs more than most inputs.
    static fuzzsupport::Station station;
    machine::Machine& m = station.machine();
    switch (data[0] % 3) {
        case 0: {
            machine::ReaderLinkPort link(m, 0x3E8, 5);
            auto peer = std::make_unique<fuzzsupport::InputPeer>(answers, true);
            fuzzsupport::InputPeer* p = peer.get();
            link.Attach(std::move(peer));
            CCardReaderUrneOrvan urn;
            s_Parameters params{};
            params.iAddress = 1000;
            params.iIrq = 5;
            if (urn.LecteurInit(&params) == 0) {
                BoxCommands(urn, *p, first);
            }
            break;
        }
        case 1: {
            auto peer = std::make_unique<fuzzsupport::InputPeer>(answers, false, false);
            fuzzsupport::InputPeer* p = peer.get();
            p->settings = {9600, 8, 'O', 1};
            m.Com(0)->Attach(std::move(peer));
            scom port{};
            CCardReaderValidatorOrvan validator;
            validator.SetPointerCom(&port);
            s_Parameters params{0, 0, 0, 9, 10, 1, 1, 0};
            if (validator.LecteurInit(&params) == 0) {
                BoxCommands(validator, *p, first);
            }
            // The machine lives on; what this input answers goes with it.
            m.Com(0)->Attach(nullptr);
            break;
        }
        default: {
            machine::ReaderLinkPort link(m, 0x300, 5);
            auto peer = std::make_unique<fuzzsupport::InputPeer>(answers, true);
            fuzzsupport::InputPeer* p = peer.get();
            link.Attach(std::move(peer));
            if (InitLibCardReader(PC_ORVAN_VOTE_1) == 0) {
                s_Parameters params = s_ParametersMachine;
                if (Lecteur_Init(&params) == 0) {
                    TerminalCommands(*p, first);
                }
            }
            DestroyLibCardReader();
            break;
        }
    }
    return 0;
}

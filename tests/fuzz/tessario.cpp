// The TESSARIO reader driver and its protocol states against a reader whose every answer
// (acknowledgements, reply frames, noise) comes from the input. The first input byte chooses
// the reader (the voting machine's, the ballot box's driver, or the ballot box's validator or
// urn reader over it) and the first command; commands run until the input is used up.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "cardtes.h"
#include "fuzzsupport.h"
#include "reader_steps.h"
#include "uart8250.h"
#include "urntes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    // One machine for the whole run: making one costs more than most inputs.
    static fuzzsupport::Station station;
    auto peer = std::make_unique<fuzzsupport::InputPeer>(
        std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), false);
    fuzzsupport::InputPeer* reader = peer.get();
    station.machine().Com(0)->Attach(std::move(peer));
    const int first = data[0] / 4;
    s_Parameters p{};
    p.iComPort = 0;
    p.iComParam = 0xFA;
    if (data[0] % 4 < 2) {
        CCardReaderTes driver(data[0] % 4 == 1 ? TES_BALLOT_BOX : TES_VOTING_MACHINE);
        driver.LecteurInit(&p);
        for (int step = 0; step < readersteps::kSteps && !reader->Exhausted(); ++step) {
            readersteps::Tessario(driver, first + step, step);
        }
        driver.CloseConnection();
    } else {
        CCardReaderValidatorTes box;
        box.SetType(data[0] % 4 == 2 ? '1' : '2');
        box.LecteurInit(&p);
        for (int step = 0; step < readersteps::kSteps && !reader->Exhausted(); ++step) {
            readersteps::Box(box, first + step, step);
        }
        box.CloseConnection();
    }
    // The machine lives on; what this input answers goes with it.
    station.machine().Com(0)->Attach(nullptr);
    return 0;
}

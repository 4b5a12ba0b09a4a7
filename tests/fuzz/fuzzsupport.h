// What the fuzz targets share: one scratch station directory per process with drives A: and
// C:, files put on them from the input, the input cut into several files, and a serial peer
// that answers the host with bytes of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "machine.h"
#include "serial_peer.h"

namespace fuzzsupport {

// Drives A: and C: on fresh empty directories (made once per process under URNE_FUZZ_DIR, or
// /dev/shm, or the temporary directory); emptied again on every call, the files the previous
// input left open closed. Durability is off.
void ResetDrives();
// Host path of a file on drive A: or C:.
std::string HostPath(char drive, const std::string& name);
// Writes a file on drive A: or C:.
void Put(char drive, const std::string& name, std::string_view bytes);
std::string Get(char drive, const std::string& name);

// The input cut at every kSplit into at most `parts` pieces (the last one keeps the rest);
// missing pieces are empty.
inline constexpr std::string_view kSplit = "\n@@\n";
std::vector<std::string_view> Split(const std::uint8_t* data, std::size_t size, std::size_t parts);

// A virtual-time machine, current while the object lives.
class Station {
  public:
    Station();
    machine::Machine& machine() { return machine_; }

  private:
    machine::Machine machine_;
    machine::MachineScope scope_;
};

// A reader whose answers are the input: each time the host has sent something and then stays
// silent for a while, the next chunk of the input goes back (a length byte, then that many
// bytes). With echo on (the ORVAN link), every byte from the host is sent back, and the
// host's echoes of the answer's bytes are taken as such. The peer keeps its own copy of the
// input, which outlives the call that made it.
class InputPeer : public machine::SerialPeer {
  public:
    InputPeer(std::string_view input, bool echo, bool matchHost = true)
        : data_(input), input_(data_), echo_(echo), matchHost_(matchHost) {}
    ~InputPeer() override;
    InputPeer(const InputPeer&) = delete;
    InputPeer& operator=(const InputPeer&) = delete;
    void Connect(machine::SerialLine* line) override;
    void Receive(std::uint8_t byte, const machine::LineSettings& settings,
                 std::uint8_t errors) override;
    bool Exhausted() const { return input_.empty(); }
    // Sends the next chunk at once, unasked (an unsolicited byte such as a card announce).
    void SendChunk();

    machine::LineSettings settings{9600, 8, 'N', 1};

  private:
    void CancelAnswer();

    std::string data_;
    std::string_view input_;
    bool echo_;
    bool matchHost_;
    std::deque<std::uint8_t> awaitingEcho_;
    bool answerDue_ = false;
    machine::Machine::EventId answer_{};
    machine::SerialLine* line_ = nullptr;
    machine::Machine* owner_ = nullptr;
};

}  // namespace fuzzsupport

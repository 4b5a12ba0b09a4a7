/*
 * Gives each fuzz run a private directory tree standing in for the two drives, and a scripted
 * serial peer. Every path is built on Root(), which creates the tree on first use and removes it
 * at normal exit. A target calls ResetDrives() before Put(), since the reset deletes what the
 * drives hold. On the serial side Receive() arms a timer on the line's machine, and the timer's
 * callback runs SendChunk(), which eats the input from the front.
 */
#include "fuzzsupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "drives.h"
#include "harderr.h"

namespace fuzzsupport {

namespace {

const std::string& Root() {
    static const std::string root = [] {
        std::string base;
        if (const char* dir = std::getenv("URNE_FUZZ_DIR"); dir != nullptr && *dir != 0) {
            base = dir;
        } else if (std::filesystem::is_directory("/dev/shm")) {
            base = "/dev/shm";
        } else {
            base = std::filesystem::temp_directory_path().string();
        }
        // mkdtemp replaces the six X's in place, so afterwards this string holds the real
        // directory name.
        std::string pattern = base + "/urne-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create the fuzz directory");
        }
        // The directory goes when the process ends normally.
        static struct Remover {
            std::string path;
            ~Remover() {
                // The error-code overload is needed because an exception leaving a destructor
                // would end the process.
                std::error_code ec;
                std::filesystem::remove_all(path, ec);
            }
        } remover{pattern};
        return pattern;
    }();
    return root;
}

}  // namespace

void ResetDrives() {
    // Whatever the previous input left open.
    dos::CloseAllFiles();
    // The directories stay (a target may work in one of them); what they hold goes.
    for (const char* d : {"a", "c"}) {
        const std::string dir = Root() + "/" + d;
        std::filesystem::create_directories(dir);
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            std::error_code ec;
            std::filesystem::remove_all(entry.path(), ec);
        }
    }
    dos::ResetDrives();
    dos::SetDriveDirectory('a', Root() + "/a");
    dos::SetDriveDirectory('c', Root() + "/c");
    dos::SetDurable(false);
}

// An empty name gives the drive's directory with a trailing slash, so a caller can append a file
// name directly.
std::string HostPath(char drive, const std::string& name) {
    return Root() + "/" + drive + "/" + name;
}

void Put(char drive, const std::string& name, std::string_view bytes) {
    std::ofstream out(HostPath(drive, name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Get(char drive, const std::string& name) {
    std::ifstream in(HostPath(drive, name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pieces are views into the caller's buffer and must not outlive it. With parts = 2,
// "x\n@@\ny\n@@\nz" gives "x" and "y\n@@\nz".
std::vector<std::string_view> Split(const std::uint8_t* data, std::size_t size, std::size_t parts) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> out;
    while (out.size() + 1 < parts) {
        const std::size_t at = rest.find(kSplit);
        if (at == std::string_view::npos) {
            break;
        }
        out.push_back(rest.substr(0, at));
        rest.remove_prefix(at + kSplit.size());
    }
    out.push_back(rest);
    out.resize(parts);
    return out;
}

namespace {

machine::MachineConfig Config() {
    machine::MachineConfig c;
    c.clock = machine::ClockMode::Virtual;
    // A machine kept for a whole run lives through millions of inputs.
    c.virtualLimit = machine::Micros{1} << 62;
    return c;
}

}  // namespace

// The scope is declared after the machine, so it is built on a live machine and destroyed before
// it.
Station::Station() : machine_(Config()), scope_(machine_) {}

InputPeer::~InputPeer() {
    CancelAnswer();
}

// The pending callback captures this peer, so it must be cancelled before the peer or its line
// goes away.
void InputPeer::CancelAnswer() {
    if (answerDue_ && owner_ != nullptr) {
        owner_->Cancel(answer_);
    }
    answerDue_ = false;
}

void InputPeer::Connect(machine::SerialLine* line) {
    if (line == nullptr) {
        CancelAnswer();
    }
    line_ = line;
    if (line_) {
        owner_ = &line_->Owner();
        line_->SetModemInputs({true, true, false, true});
    }
}

void InputPeer::Receive(std::uint8_t byte, const machine::LineSettings&, std::uint8_t) {
    if (line_ == nullptr) {
        return;
    }
    if (echo_) {
        // The host echoes what the reader sends; that echo is no new byte.
        if (!awaitingEcho_.empty() && awaitingEcho_.front() == byte) {
            awaitingEcho_.pop_front();
            return;
        }
        line_->Transmit(byte, matchHost_ ? line_->HostSettings() : settings);
    }
    if (input_.empty()) {
        return;
    }
    // The answer comes after three milliseconds of silence from the host.
    CancelAnswer();
    answerDue_ = true;
    // Each further host byte restarts the wait: bytes at 0, 1 and 2 ms bring one answer, at 5 ms.
    answer_ = line_->Owner().After(3'000, [this] {
        answerDue_ = false;
        SendChunk();
    });
}

void InputPeer::SendChunk() {
    if (line_ == nullptr || input_.empty()) {
        return;
    }
    // Without the cast, a length byte above 127 could turn negative and become a huge size. The
    // length is capped by what is left: 03 41 42 sends 41 42 and empties the input. A zero length
    // sends nothing but still uses up its byte.
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::uint8_t>(input_[0]), input_.size() - 1);
    const machine::LineSettings s = matchHost_ ? line_->HostSettings() : settings;
    for (std::size_t i = 1; i <= n; ++i) {
        const auto byte = static_cast<std::uint8_t>(input_[i]);
        line_->Transmit(byte, s);
        if (echo_) {
            awaitingEcho_.push_back(byte);
        }
    }
    input_.remove_prefix(n + 1);
}

}  // namespace fuzzsupport

// A person's actions on a station PC, read from a script: keys, cards moved in and out of the
// readers, diskettes changed, the power, the PC switched off. Each step reaches the program
// only through the machine's devices and drives.
//
// A script is a text of steps, one a line, run in order on the machine's clock as machine
// events: in virtual time a script costs no wall time and every run is the same; in real time
// it follows the clock. Empty lines and lines starting with '#' are skipped. The steps are
// listed in docs/machine.md; device owners add their own with RegisterScriptStep and
// RegisterScriptCondition.
//
// A step that cannot be done, or a condition not met in time, stops the program: in a process
// (MACHINE_SCRIPT) with a message naming the script line on standard error and exit code
// kExitScriptStopped; in a test by throwing ScriptFailure, which unwinds to the test. The step
// `off` ends a process at once with exit code 0 and unwinds a test with power::Cut, as a
// power cut does. Either way the machine is then off: a test builds a new one to go on.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine.h"

namespace machine {

inline constexpr int kExitScriptStopped = 4;

// Conditions of `until` are looked at every this much machine time.
inline constexpr Micros kScriptPoll = 10'000;
// How long `until` waits when the line gives no `within MS`.
inline constexpr Micros kScriptDefaultWithin = 60'000'000;

class ScriptFailure : public std::runtime_error {
  public:
    ScriptFailure(int line, const std::string& message);
    int line() const { return line_; }

  private:
    int line_;
};

// One step or condition being carried out.
class ScriptCall {
  public:
    Machine& machine;
    int line;                       // in the script, from 1
    std::string text;               // what follows the name on the line (a text to type, ...)
    std::vector<std::string> args;  // the same in words
    Micros within = 0;              // conditions: how long `until` waits for it

    // Host path of a path argument: a relative one is taken from the station directory.
    std::string Path(const std::string& arg) const;
    // Directory of the named card reader (its slot/, inside/ and box/).
    std::string ReaderDir(const std::string& name) const;
    // The step goes on for this much machine time before the next one starts.
    void Lasts(Micros duration) { lasts = duration; }
    // The step cannot be done; the script stops the program with this reason.
    [[noreturn]] void Fail(const std::string& reason) const;
    // A condition that will not be met in time (a condition that waits on its own).
    [[noreturn]] void NotMet() const;

    Micros lasts = 0;
    std::string stationDir;
    std::string name;
    bool process = false;
};

using ScriptStep = std::function<void(ScriptCall&)>;
using ScriptCondition = std::function<bool(ScriptCall&)>;

// Adds a step or a condition of `until` (a later registration of a name replaces it). A name
// is looked up when the script reaches its line: one nobody registered stops the program.
void RegisterScriptStep(const std::string& name, ScriptStep step);
void RegisterScriptCondition(const std::string& name, ScriptCondition condition);

struct ScriptOptions {
    // A process: stops end it (exit codes above); otherwise they unwind to the test.
    bool process = false;
    // Where readers and relative paths are; empty: the station directory (STATION_DIR).
    std::string stationDir;
};

class Script {
  public:
    // Reads a script; nullptr with *error naming the line when a line is wrong (`until`
    // without a condition, `within` without a number).
    static std::shared_ptr<Script> Parse(std::string text, std::string* error);

    bool finished() const { return !current_.has_value(); }
    // The line of the step running or waiting now (0 when finished).
    int line() const { return finished() ? 0 : current_->line; }
    // Bytes of the script's text still held: the lines to come and a few already run.
    std::size_t heldBytes() const { return text_.size(); }

  private:
    friend std::shared_ptr<Script> StartScript(Machine&, std::string, std::string*,
                                               const ScriptOptions&);
    struct Step {
        int line;
        std::string name;
        std::string text;
        bool until = false;
        std::string condition;  // until: the condition's name, its text in `text`
        Micros within = kScriptDefaultWithin;
    };
    static bool ParseLine(std::string raw, int number, Step& step, bool* blank, std::string* why);
    // The next step of the text into current_ (none at the end).
    void Advance();
    void Run();
    void RunSteps();
    ScriptCall CallOf(const Step& step) const;
    [[noreturn]] void Stop(const ScriptFailure& failure);

    Machine* machine_ = nullptr;
    ScriptOptions options_;
    std::string text_;  // the lines not yet read from read_ on
    std::size_t read_ = 0;
    int number_ = 0;  // lines read so far
    std::optional<Step> current_;
    Micros deadline_ = 0;  // of the `until` waiting now
    bool waiting_ = false;
    std::weak_ptr<Script> self_;
};

// Starts a script on a machine, which keeps it: its first steps run at the machine's next safe
// point, the rest on its clock. nullptr with *error set when the text is wrong.
std::shared_ptr<Script> StartScript(Machine& machine, std::string text, std::string* error,
                                    const ScriptOptions& options = {});

// The text of a key for `type`: the characters, with named keys such as {Enter}, {F1} or {Up}
// as the PC keyboard's scan codes. Each key: its make codes, then its break codes; false with
// *error set for a key the keyboard has not.
struct ScriptKey {
    char ch = 0;                     // a character key (PcKeyboard::PressKey)
    std::vector<std::uint8_t> make;  // a named key without a character: its scan codes
    std::vector<std::uint8_t> brk;
};
bool ParseKeys(const std::string& text, std::vector<ScriptKey>* keys, std::string* error);

}  // namespace machine

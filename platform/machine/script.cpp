/*
 * Runs a text script against the machine, one step per line. StartScript has Parse check the
 * syntax of the whole text, then schedules Run; Advance keeps the next step in current_, and
 * RunSteps looks its name up in the registry and calls it. When a step takes time or an until
 * condition does not hold yet, RunSteps schedules its own resumption and returns to the machine.
 * Failures travel as ScriptFailure exceptions up to Run, where Stop either throws them on or ends
 * the process.
 */
#include "script.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "drives.h"
#include "settings.h"

namespace machine {

void RegisterBuiltinScriptSteps();  // script_steps.cpp

namespace {

struct Registry {
    std::map<std::string, ScriptStep> steps;
    std::map<std::string, ScriptCondition> conditions;
};

// Never destroyed: steps may run while the statics go. Filled with the built-in steps first.
Registry& TheRegistry() {
    static Registry* registry = nullptr;
    if (registry == nullptr) {
        // The pointer is set before the built-in steps register, because RegisterScriptStep comes
        // back through TheRegistry and must find it; otherwise the call would recurse without end.
        registry = new Registry;
        RegisterBuiltinScriptSteps();
    }
    return *registry;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string w;
    while (in >> w) {
        words.push_back(w);
    }
    return words;
}

bool AllDigits(const std::string& s) {
    // Nine digits at most, so that std::stol cannot overflow even where long has 32 bits.
    if (s.empty() || s.size() > 9) {
        return false;
    }
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

}  // namespace

ScriptFailure::ScriptFailure(int line, const std::string& message)
    : std::runtime_error("machine script line " + std::to_string(line) + ": " + message),
      line_(line) {}

std::string ScriptCall::Path(const std::string& arg) const {
    if (arg.empty() || arg[0] == '/') {
        return arg;
    }
    return stationDir + "/" + arg;
}

std::string ScriptCall::ReaderDir(const std::string& reader) const {
    // The name must be a single path component, which keeps the result below readers/. Fail
    // throws, so a refused name does not reach the return.
    if (reader.empty() || reader.find('/') != std::string::npos || reader == "." ||
        reader == "..") {
        Fail("\"" + reader + "\" is not a reader name");
    }
    return stationDir + "/readers/" + reader;
}

void ScriptCall::Fail(const std::string& reason) const {
    throw ScriptFailure(line, name + ": " + reason);
}

void ScriptCall::NotMet() const {
    Fail("not met within " + std::to_string(within / 1000) + " ms");
}

void RegisterScriptStep(const std::string& name, ScriptStep step) {
    TheRegistry().steps[name] = std::move(step);
}

void RegisterScriptCondition(const std::string& name, ScriptCondition condition) {
    TheRegistry().conditions[name] = std::move(condition);
}

// One line of a script: false with *why when it is wrong; *blank for a line without a step.
bool Script::ParseLine(std::string raw, int number, Step& step, bool* blank, std::string* why) {
    *blank = false;
    // Text with CRLF line ends leaves a carriage return here, which would otherwise end up in the
    // step's name or text.
    if (!raw.empty() && raw.back() == '\r') {
        raw.pop_back();
    }
    std::size_t start = raw.find_first_not_of(" \t");
    if (start == std::string::npos || raw[start] == '#') {
        *blank = true;
        return true;
    }
    std::size_t end = raw.find_first_of(" \t", start);
    step = Step{};
    step.line = number;
    step.name = raw.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Only one separator is dropped; further blanks stay in the step's text.
    step.text = end == std::string::npos ? std::string() : raw.substr(end + 1);
    if (step.name == "until") {
        std::vector<std::string> words = Words(step.text);
        if (words.empty()) {
            *why = "until what?";
            return false;
        }
        step.until = true;
        step.condition = words[0];
        std::string rest = step.text.substr(step.text.find(words[0]) + words[0].size());
        // Three words are the least: condition, within, number. "until screen Ready within 5000"
        // gives the condition "screen", the text "Ready" and a limit of 5,000,000 microseconds.
        if (words.size() >= 3 && words[words.size() - 2] == "within") {
            if (!AllDigits(words.back())) {
                *why = "within wants a number of milliseconds";
                return false;
            }
            step.within = static_cast<Micros>(std::stol(words.back())) * 1000;
            // The last word is all digits, so the last "within" found is the keyword itself, even
            // when the text before it holds that word too.
            rest = rest.substr(0, rest.rfind("within"));
            while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) {
                rest.pop_back();
            }
        }
        if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) {
            rest.erase(0, 1);
        }
        step.text = rest;
    }
    return true;
}

std::shared_ptr<Script> Script::Parse(std::string text, std::string* error) {
    // Every line is checked now; the steps are read again one by one as the script reaches
    // them, so that a long script (a whole polling day) holds only its text.
    int number = 0;
    Step step;
    bool blank = false;
    std::string why;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        ++number;
        // Checks syntax only: an unknown step or condition name is found when the script reaches
        // it.
        if (!ParseLine(text.substr(at, end - at), number, step, &blank, &why)) {
            *error = "machine script line " + std::to_string(number) + ": " + why;
            return nullptr;
        }
        at = end + 1;
    }
    auto script = std::shared_ptr<Script>(new Script);
    script->text_ = std::move(text);
    script->Advance();
    return script;
}

void Script::Advance() {
    current_.reset();
    while (read_ < text_.size()) {
        std::size_t end = text_.find('\n', read_);
        if (end == std::string::npos) {
            end = text_.size();
        }
        std::string raw = text_.substr(read_, end - read_);
        // Ends up one past the end of the text when the last line has no newline, hence the >=
        // below.
        read_ = end + 1;
        ++number_;
        Step step;
        bool blank = false;
        std::string why;
        if (ParseLine(std::move(raw), number_, step, &blank, &why) && !blank) {
            current_ = std::move(step);
            break;
        }
    }
    // The text already run is let go now and then, not at every step.
    if (read_ >= text_.size()) {
        std::string().swap(text_);
        read_ = 0;
    } else if (read_ > 64 * 1024 && read_ > text_.size() / 2) {
        // number_ is left alone and goes on counting, so messages keep the line numbers of the
        // whole script. Waiting until over half is read keeps the copying small.
        text_.erase(0, read_);
        text_.shrink_to_fit();
        read_ = 0;
    }
}

ScriptCall Script::CallOf(const Step& step) const {
    // An until step goes by its condition's name here, so messages from Fail name the condition.
    // The initialisers are positional and must follow the order of ScriptCall's fields.
    ScriptCall call{
        *machine_,       step.line, step.text,           Words(step.text),
        step.within,     0,         options_.stationDir, step.until ? step.condition : step.name,
        options_.process};
    return call;
}

void Script::Stop(const ScriptFailure& failure) {
    if (!options_.process) {
        throw failure;
    }
    std::fprintf(stderr, "%s\n", failure.what());
    std::fflush(stderr);
    dos::End(kExitScriptStopped);
}

void Script::Run() {
    try {
        RunSteps();
    } catch (const ScriptFailure& failure) {
        Stop(failure);
    }
}

void Script::RunSteps() {
    Registry& registry = TheRegistry();
    std::weak_ptr<Script> self = self_;
    auto again = [self] {
        if (std::shared_ptr<Script> s = self.lock()) {
            s->Run();
        }
    };
    while (!finished()) {
        // Refers into current_, which Advance resets; after Advance the loop reads only call.
        const Step& step = *current_;
        ScriptCall call = CallOf(step);
        if (step.until) {
            const Micros now = machine_->Now();
            // The deadline is fixed at the first check and survives the later polls, which come in
            // through Run again.
            if (!waiting_) {
                waiting_ = true;
                deadline_ = now + step.within;
            }
            auto condition = registry.conditions.find(step.condition);
            if (condition == registry.conditions.end()) {
                throw ScriptFailure(step.line, "unknown condition \"" + step.condition + "\"");
            }
            if (!condition->second(call)) {
                // Tested after the condition, and the next poll is never scheduled beyond the
                // deadline, so the condition gets a last check at the deadline itself. With a
                // limit of 0 it is checked once.
                if (machine_->Now() >= deadline_) {
                    call.NotMet();
                }
                machine_->At(std::min(machine_->Now() + kScriptPoll, deadline_), again);
                return;
            }
            waiting_ = false;
            Advance();
            continue;
        }
        auto run = registry.steps.find(step.name);
        if (run == registry.steps.end()) {
            throw ScriptFailure(step.line, "unknown step \"" + step.name + "\"");
        }
        run->second(call);
        Advance();
        // A step that set lasts postpones the rest of the script by that time; after any other,
        // the loop goes straight on to the next step.
        if (call.lasts > 0) {
            machine_->After(call.lasts, again);
            return;
        }
    }
}

std::shared_ptr<Script> StartScript(Machine& machine, std::string text, std::string* error,
                                    const ScriptOptions& options) {
    std::shared_ptr<Script> script = Script::Parse(std::move(text), error);
    if (!script) {
        return nullptr;
    }
    script->machine_ = &machine;
    script->options_ = options;
    if (script->options_.stationDir.empty()) {
        script->options_.stationDir = StationDirectory();
    }
    script->self_ = script;
    machine.Own(script);
    // The scheduled calls hold weak pointers: they do not keep the script alive, and do nothing
    // once it is gone.
    std::weak_ptr<Script> self = script;
    machine.At(machine.Now(), [self] {
        if (std::shared_ptr<Script> s = self.lock()) {
            s->Run();
        }
    });
    return script;
}

}  // namespace machine

// Replays a fuzz target's seed corpus and the inputs that once made it fail, so that a mended
// crash stays mended (the sanitizer build of the suite checks them as the fuzzer did).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The target's corpus and crash inputs, or the directories (':'-separated) of
// URNE_FUZZ_INPUTS, e.g. a corpus a long run grew, to measure its coverage.
std::string Directories() {
    const char* given = std::getenv("URNE_FUZZ_INPUTS");
    return given != nullptr && *given != 0 ? given : FUZZ_INPUTS;
}

std::vector<std::string> Inputs() {
    std::vector<std::string> files;
    std::stringstream dirs(Directories());
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!std::filesystem::is_directory(dir)) {
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path().string());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Every input of the corpus and of the crash inputs, each with a fresh start of the target's
// files; the directories are read when the test runs, so a new crash input needs no rebuild.
TEST(Replay, EveryInputIsHandled) {
    const std::vector<std::string> inputs = Inputs();
    EXPECT_FALSE(inputs.empty()) << "no inputs in " << Directories();
    for (const std::string& path : inputs) {
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                         bytes.size()),
                  0);
    }
}

}  // namespace

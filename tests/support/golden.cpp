/*
 * Compares bytes a test made with a stored file and, on a difference, writes them out first and
 * then records a failure that lets the test go on.
 */
#include "golden.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "scratch.h"

namespace testsupport {

void ExpectGolden(const std::string& goldenDir, const std::string& producedDir,
                  const std::string& name, const std::string& made) {
    const std::string path = goldenDir + "/" + name;
    // A missing golden file reads as empty, so non-empty bytes still fail.
    const std::string golden = FileExists(path) ? ReadFile(path) : "";
    if (golden == made) {
        return;
    }
    const std::filesystem::path out = std::filesystem::path(producedDir) / name;
    std::filesystem::create_directories(out.parent_path());
    WriteFile(out.string(), made);
    ADD_FAILURE() << "tests/golden/" << name << " differs from the bytes made now, which are in "
                  << out.string();
}

}  // namespace testsupport

// Golden files: bytes a test makes, compared with the file of the same name checked in under
// tests/golden, so that a change in the bytes shows as a diff.
#pragma once

#include <string>

namespace testsupport {

// Fails the test when `made` differs from the golden file `name` (a path under
// tests/golden), and then leaves the bytes made under `producedDir` for a diff; they replace
// the golden file only for an intended change of the format.
void ExpectGolden(const std::string& goldenDir, const std::string& producedDir,
                  const std::string& name, const std::string& made);

}  // namespace testsupport

// Scratch directories for tests, removed when the test ends.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    // Host path of a file or directory inside the scratch directory.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Points drives A: and C: at fresh subdirectories "a" and "c" of a scratch directory, with
// durability off; restores the settings at the end.
class ScratchDrives {
  public:
    ScratchDrives();
    ~ScratchDrives();

    std::string a(const std::string& name = "") const { return dir_ / ("a/" + name); }
    std::string c(const std::string& name = "") const { return dir_ / ("c/" + name); }
    const ScratchDir& dir() const { return dir_; }

  private:
    ScratchDir dir_;
};

std::string ReadFile(const std::string& hostPath);
void WriteFile(const std::string& hostPath, const std::string& bytes);
bool FileExists(const std::string& hostPath);

}  // namespace testsupport

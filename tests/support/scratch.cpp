/*
 * Gives tests temporary directories, points the DOS drives at them, and reads and writes whole
 * files as raw bytes. Cleanup rests on the destructors, so a directory lasts only as long as its
 * object.
 */
#include "scratch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "drives.h"

namespace testsupport {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "urne-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a scratch directory");
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // With the error_code, a failed removal is not thrown out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

ScratchDrives::ScratchDrives() {
    std::filesystem::create_directories(dir_ / "a");
    std::filesystem::create_directories(dir_ / "c");
    dos::ResetDrives();
    dos::SetDriveDirectory('a', dir_ / "a");
    dos::SetDriveDirectory('c', dir_ / "c");
    dos::SetDurable(false);
}

ScratchDrives::~ScratchDrives() {
    // This body runs before dir_ is destroyed, so the drives are reset while their directories
    // still exist.
    dos::ResetDrives();
}

std::string ReadFile(const std::string& hostPath) {
    // One read of the whole file: the crash campaigns compare images thousands of times.
    std::ifstream in(hostPath, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    // The stream was opened at its end, so tellg() gives the size.
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Cuts the string to the bytes really read.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

void WriteFile(const std::string& hostPath, const std::string& bytes) {
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& hostPath) {
    return std::filesystem::exists(hostPath);
}

}  // namespace testsupport

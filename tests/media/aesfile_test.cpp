// The aesfile tool, run in-process on scratch directories.
#include "aesfile_tool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "crypto.h"
#include "openssl_ref.h"
#include "scratch.h"
#include "testhex.h"

namespace {

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

// Calls aesfile_main with argument lists as a command line would give them, and compares the files
// it writes with OpenSSL's AES-128-CBC. The output lands beside the input under a new extension,
// .bin after enciphering and .zip after deciphering, while a failure is told in log.err in the
// same directory. A failure that reaches the log still gives exit code 0, so the tests must look
// at the log as well as the return value. The chunk size outlives a run within the process, which
// is why the tests that check it reset it first.
const char kKey[] = "2B7E151628AED2A6ABF7158809CF4F3C";
const char kIv[] = "000102030405060708090A0B0C0D0E0F";
// Opens log.err in the failures checked here; the message itself follows.
const std::string kMarker = "Problem with aesfile\r\n";

std::string Str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

Bytes Raw(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The reference result, with padding on: even a whole number of blocks grows by 16 bytes.
std::string EvpEncrypt(const std::string& plain, const std::string& key = kKey,
                       const std::string& iv = kIv) {
    return Str(Evp(EVP_aes_128_cbc(), true, FromHex(key), FromHex(iv), Raw(plain), true));
}

// Input, output and log share one scratch directory, new for each test, so no log is left over
// from another test.
class AesfileTool : public testing::Test {
  protected:
    void SetUp() override { setenv("DOS_SYNC", "0", 1); }

    // Takes the arguments by value: the program name is put in front, and argv points into these
    // strings, which must live and stay writable during the call.
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), "aesfile");
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        // The closing null that main's argv has; argc comes from args and does not count it.
        argv.push_back(nullptr);
        return aesfile_main(static_cast<int>(args.size()), argv.data());
    }

    std::string Path(const std::string& name) const { return dir_ / name; }
    // Gives "" for a missing log and for an empty one, so tests that need the difference ask
    // FileExists.
    std::string Log() const { return FileExists(Path("log.err")) ? ReadFile(Path("log.err")) : ""; }

    ScratchDir dir_;
};

TEST_F(AesfileTool, EnciphersLikeOpenSslAndDeciphersBack) {
    // Chunk boundaries: one chunk, one chunk filled to the byte, the 16-byte raise, eight
    // chunks of the vote-store image.
    for (size_t len : {1u, 15u, 16u, 17u, 16383u, 16384u, 16385u, 32768u, 49152u, 130048u}) {
        SCOPED_TRACE(len);
        const std::string plain = Str(Noise(len, static_cast<unsigned>(len)));
        WriteFile(Path("vote.dat"), plain);
        EXPECT_EQ(Run({"c", Path("vote.dat"), kKey, kIv}), 0);
        EXPECT_FALSE(FileExists(Path("log.err"))) << Log();
        const std::string enc = ReadFile(Path("vote.bin"));
        // Padding fills up to the next whole block and is never absent: 15 bytes give 16, 16 give
        // 32, 17 give 32.
        EXPECT_EQ(enc.size(), 16 * (len / 16 + 1));
        EXPECT_EQ(enc, EvpEncrypt(plain));

        // Mode letters work in either case. The result goes to .zip, so vote.dat survives and can
        // be compared below.
        EXPECT_EQ(Run({"D", Path("vote.bin"), kKey, kIv}), 0);
        EXPECT_FALSE(FileExists(Path("log.err"))) << Log();
        EXPECT_EQ(ReadFile(Path("vote.zip")), plain);
        EXPECT_EQ(ReadFile(Path("vote.dat")), plain);
    }
}

TEST_F(AesfileTool, ChunkSizeRisesPastExactMultiples) {
    aesfileResetChunkSize();
    WriteFile(Path("a.dat"), Str(Noise(16384, 1)));
    ASSERT_EQ(Run({"e", Path("a.dat"), kKey, kIv}), 0);
    EXPECT_EQ(aesfileChunkSize(), 16384);  // a file of one chunk size is one chunk
    WriteFile(Path("a.dat"), Str(Noise(32768, 1)));
    ASSERT_EQ(Run({"e", Path("a.dat"), kKey, kIv}), 0);
    // 32768 is exactly two chunks of 16384, which would leave nothing for the last chunk that
    // carries the padding. With 16400 the chunks are 16400 and 16368 bytes.
    EXPECT_EQ(aesfileChunkSize(), 16400);
}

TEST_F(AesfileTool, LengthMultipleOfBothChunkSizesKeepsItsPadding) {
    // 16793600 = 1025 * 16384 = 1024 * 16400: one raise alone would leave an empty last chunk.
    aesfileResetChunkSize();
    const std::string plain = Str(Noise(16793600, 3));
    WriteFile(Path("big.dat"), plain);
    ASSERT_EQ(Run({"c", Path("big.dat"), kKey, kIv}), 0);
    EXPECT_FALSE(FileExists(Path("log.err"))) << Log();
    // With 16416 the length is 1023 full chunks and a last one of 32 bytes, so the padding has a
    // chunk to go with.
    EXPECT_EQ(aesfileChunkSize(), 16416);
    const std::string enc = ReadFile(Path("big.bin"));
    ASSERT_EQ(enc.size(), plain.size() + 16);
    EXPECT_TRUE(enc == EvpEncrypt(plain));
    ASSERT_EQ(Run({"d", Path("big.bin"), kKey, kIv}), 0);
    EXPECT_TRUE(ReadFile(Path("big.zip")) == plain);
}

TEST_F(AesfileTool, EmptyInputGivesEmptyOutput) {
    WriteFile(Path("e.dat"), "");
    ASSERT_EQ(Run({"c", Path("e.dat"), kKey, kIv}), 0);
    EXPECT_FALSE(FileExists(Path("log.err")));
    // Padded CBC would turn empty input into one block of 16 bytes; the tool writes nothing.
    EXPECT_EQ(ReadFile(Path("e.bin")), "");
}

TEST_F(AesfileTool, LowerCaseKeyAndDosPaths) {
    testsupport::ScratchDrives drives;
    const std::string plain = Str(Noise(100, 4));
    WriteFile(drives.a("TABLE.DAT"), plain);
    std::string lower = kKey;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(c));
    }
    // The file is stored as TABLE.DAT and asked for in lower case: DOS names ignore case.
    ASSERT_EQ(Run({"c", "a:\\table.dat", lower, kIv}), 0);
    EXPECT_FALSE(FileExists(drives.a("log.err")));
    EXPECT_EQ(ReadFile(drives.a("table.bin")), EvpEncrypt(plain));
}

TEST_F(AesfileTool, WithoutIvTheFileStartIsTheIv) {
    const std::string plain = Str(Noise(1000, 5));
    WriteFile(Path("f.dat"), plain);
    ASSERT_EQ(Run({"c", Path("f.dat"), kKey}), 0);
    EXPECT_FALSE(FileExists(Path("log.err")));
    const std::string iv = ToHex(reinterpret_cast<const BYTE*>(plain.data()), 16);
    // The first 16 bytes serve as IV and are not enciphered into the output: 984 bytes remain and
    // give 992. Deciphering needs those 16 bytes from elsewhere.
    EXPECT_EQ(ReadFile(Path("f.bin")), EvpEncrypt(plain.substr(16), kKey, iv));
    EXPECT_EQ(ReadFile(Path("f.dat")), plain);

    // A file shorter than an IV: the IV is zero-filled, nothing is left to encipher.
    WriteFile(Path("s.dat"), "short");
    ASSERT_EQ(Run({"c", Path("s.dat"), kKey}), 0);
    EXPECT_FALSE(FileExists(Path("log.err")));
    EXPECT_EQ(ReadFile(Path("s.bin")), "");

    // Deciphering without IV uses a zero IV.
    WriteFile(Path("z.bin"), EvpEncrypt(plain, kKey, std::string(32, '0')));
    ASSERT_EQ(Run({"d", Path("z.bin"), kKey}), 0);
    EXPECT_EQ(ReadFile(Path("z.zip")), plain);
}

TEST_F(AesfileTool, FailuresLeaveTheLog) {
    const std::string plain = Str(Noise(5000, 6));
    const char kWrongKey[] = "00112233445566778899AABBCCDDEEFF";
    WriteFile(Path("w.bin"), EvpEncrypt(plain));
    // A wrong key passes a padding check by chance about once in 256 times, so this one is first
    // shown to fail it.
    ASSERT_THROW(Evp(EVP_aes_128_cbc(), false, FromHex(kWrongKey), FromHex(kIv),
                     Raw(ReadFile(Path("w.bin"))), true),
                 std::runtime_error);  // the wrong key fails the padding check
    struct Case {
        std::vector<std::string> args;
        std::string log;
    };
    // The missing file gives another text, without a line end, when no IV is passed. For the
    // overlong name the log quotes the first 256 characters of the path.
    const std::vector<Case> cases = {
        {{"d", Path("w.bin"), kWrongKey, kIv},
         kMarker + "decryption routine returns error code <-8>\r\n"},
        {{"c", Path("missing.dat"), kKey, kIv},
         kMarker + "Erreur d'ouverture du fichier " + Path("missing.dat") + "\r\n"},
        {{"c", Path("missing.dat"), kKey}, kMarker + "error opening " + Path("missing.dat")},
        // A path longer than its field is refused, not cut to another file's name.
        {{"c", Path(std::string(300, 'n')), kKey, kIv},
         kMarker + "Erreur d'ouverture du fichier " + Path(std::string(300, 'n')).substr(0, 256) +
             "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        EXPECT_EQ(Run(c.args), 0);
        // Comparing the whole log also shows that a run replaces the previous log instead of
        // adding to it.
        EXPECT_EQ(Log(), c.log);
    }
    // A later good run starts by deleting the old log.
    ASSERT_EQ(Run({"d", Path("w.bin"), kKey, kIv}), 0);
    EXPECT_FALSE(FileExists(Path("log.err")));
    EXPECT_EQ(ReadFile(Path("w.zip")), plain);
}

// The caller looks for log.err: a failure that cannot be logged there must not pass for
// success.
TEST_F(AesfileTool, AFailureLogErrCannotTakeGoesToStandardErrorWithExitCode1) {
    const std::string plain = Str(Noise(5000, 11));
    ScratchDir blocked;
    // A directory under that name blocks the log even for root, whom permission bits would not
    // stop.
    std::filesystem::create_directories(blocked / "log.err");  // the log's name is taken
    WriteFile(blocked / "w.bin", EvpEncrypt(plain));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"wrong key, log.err cannot be made",
         {"d", blocked / "w.bin", "00112233445566778899AABBCCDDEEFF", kIv},
         "decryption routine returns error code <-8>"},
        {"no such directory",
         {"c", Path("none/x.dat"), kKey, kIv},
         "Erreur d'ouverture du fichier " + Path("none/x.dat")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message goes to the process's own standard error, so the capture has to surround the
        // run.
        testing::internal::CaptureStderr();
        EXPECT_EQ(Run(c.args), 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
    }
    // The failed run must not create the missing directory on its way to the log.
    EXPECT_FALSE(FileExists(Path("none")));
    // A run that succeeds needs no log.
    EXPECT_EQ(Run({"d", blocked / "w.bin", kKey, kIv}), 0);
    EXPECT_EQ(ReadFile(blocked / "w.zip"), plain);
}

TEST_F(AesfileTool, OtherModeDoesNothing) {
    WriteFile(Path("m.dat"), "data");
    // An unknown mode writes no output, yet it still clears the log of an earlier run.
    WriteFile(Path("log.err"), "old");
    ASSERT_EQ(Run({"x", Path("m.dat"), kKey, kIv}), 0);
    EXPECT_FALSE(FileExists(Path("log.err")));
    EXPECT_FALSE(FileExists(Path("m.bin")));
    EXPECT_FALSE(FileExists(Path("m.zip")));
}

TEST_F(AesfileTool, MalformedKeyOrIvIsRefusedWithoutEchoingIt) {
    WriteFile(Path("k.dat"), "data");
    const std::string digits31 = std::string(kKey).substr(0, 31);
    const std::string digits33 = std::string(kKey) + "A";
    // Has the right 32 characters but ends in X and Y, so the length check alone would let it
    // pass.
    const std::string nonHex = "2B7E151628AED2A6ABF7158809CF4FXY";
    struct Case {
        std::string key;
        std::string iv;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"", kIv, "Erreur de format de la cle\r\n"},
        {digits31, kIv, "Erreur de format de la cle\r\n"},
        {digits33, kIv, "Erreur de format de la cle\r\n"},
        {nonHex, kIv, "Erreur de format de la cle\r\n"},
        {kKey, digits31, "Erreur de format de l'IV\r\n"},
        {kKey, digits33, "Erreur de format de l'IV\r\n"},
        {kKey, nonHex, "Erreur de format de l'IV\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " / " + c.iv);
        for (const char* mode : {"c", "d"}) {
            SCOPED_TRACE(mode);
            EXPECT_EQ(Run({mode, Path("k.dat"), c.key, c.iv}), 0);
            // The exact comparison is also what shows that neither the key nor the IV appears in
            // the log.
            EXPECT_EQ(Log(), kMarker + c.line);
            EXPECT_FALSE(FileExists(Path("k.bin")));
            EXPECT_FALSE(FileExists(Path("k.zip")));
        }
    }
}

TEST_F(AesfileTool, NeverWritesOverItsInput) {
    const std::string plain = Str(Noise(300, 7));
    struct Case {
        const char* mode;
        const char* name;
    };
    // These inputs already carry the extension of the output. X.BIN and x.bin differ on the host
    // but are one file to DOS, so the case must not matter.
    for (const Case& c : {Case{"c", "x.bin"}, Case{"c", "X.BIN"}, Case{"d", "y.zip"}}) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(c.name), plain);
        EXPECT_EQ(Run({c.mode, Path(c.name), kKey, kIv}), 0);
        EXPECT_EQ(ReadFile(Path(c.name)), plain);
        // The log names the output that was refused, not the input, so the expected name is built
        // with the tool's own function.
        const std::string out =
            aesfileReplaceExtension(Path(c.name).c_str(), c.mode[0] == 'c' ? ".bin" : ".zip");
        EXPECT_EQ(Log(), kMarker + "Erreur d'ouverture du fichier " + out + "\r\n");
        // Otherwise x.bin would still lie beside X.BIN in the next case.
        std::filesystem::remove(Path(c.name));
    }
    // The log itself as input: it is neither deleted nor written.
    for (const char* name : {"log.err", "LOG.ERR"}) {
        SCOPED_TRACE(name);
        // A run normally begins by deleting log.err, which here would destroy the input before it
        // is read.
        WriteFile(Path(name), plain);
        EXPECT_EQ(Run({"c", Path(name), kKey, kIv}), 0);
        EXPECT_EQ(ReadFile(Path(name)), plain);
        EXPECT_FALSE(FileExists(Path("log.bin")));
        std::filesystem::remove(Path(name));
    }
}

// Permission checks as an ordinary user, also when the tests run as root.
class Unprivileged {
  public:
    Unprivileged() : root_(geteuid() == 0) {
        if (root_) {
            // Changes the user for file access alone. The effective user stays root, so the
            // destructor is allowed to switch back.
            setfsuid(65534);
        }
    }
    ~Unprivileged() {
        if (root_) {
            setfsuid(0);
        }
    }

  private:
    bool root_;
};

TEST_F(AesfileTool, ReadOnlyInputIsAccepted) {
    const std::string plain = Str(Noise(200, 8));
    WriteFile(Path("ro.dat"), plain);
    // The other user has to create ro.bin in this directory, so it is opened to everyone.
    chmod(dir_.path().c_str(), 0777);
    chmod(Path("ro.dat").c_str(), 0444);
    {
        Unprivileged user;
        // Proves that opening for writing really fails; otherwise the run below would pass even if
        // the tool asked for write access to its input.
        const int probe = ::open(Path("ro.dat").c_str(), O_RDWR);
        if (probe >= 0) {
            ::close(probe);
        }
        ASSERT_LT(probe, 0) << "the file is writable after all";
        ASSERT_EQ(Run({"c", Path("ro.dat"), kKey, kIv}), 0);
    }
    EXPECT_FALSE(FileExists(Path("log.err"))) << Log();
    EXPECT_EQ(ReadFile(Path("ro.bin")), EvpEncrypt(plain));
}

TEST_F(AesfileTool, WriteFailureIsLogged) {
    // The output may not grow past 20000 bytes: the second chunk fails to be written.
    WriteFile(Path("big.dat"), Str(Noise(40000, 9)));
    // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. Ignored, it
    // leaves a plain write error for the tool to report.
    const auto old = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    // Lowers the soft limit and leaves the hard one, so the old value can be restored without
    // privileges.
    limit.rlim_cur = 20000;
    setrlimit(RLIMIT_FSIZE, &limit);
    Run({"c", Path("big.dat"), kKey, kIv});
    // The limit holds for the whole process, so it is lifted right after the run, before anything
    // else writes a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old);
    // 0x82 is é in code page 437. The literal is split after it because a hex escape takes in
    // every hex digit that follows, and the c of "criture" is one.
    EXPECT_EQ(Log(), kMarker +
                         "Erreur d'\x82"
                         "criture du fichier " +
                         Path("big.bin") + "\r\n");
}

TEST_F(AesfileTool, MatchesTheOpensslCommand) {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no openssl command";
    }
    const std::string plain = Str(Noise(70000, 10));
    WriteFile(Path("o.dat"), plain);
    ASSERT_EQ(Run({"c", Path("o.dat"), kKey, kIv}), 0);
    // With -K and -iv the command takes key and IV as hex and derives nothing from a password.
    // 70000 bytes span several chunks, so the CBC chain has to carry on across their borders.
    const std::string cmd = std::string("openssl enc -aes-128-cbc -K ") + kKey + " -iv " + kIv +
                            " -in " + Path("o.dat") + " -out " + Path("o.ref");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(ReadFile(Path("o.bin")) == ReadFile(Path("o.ref")));
}

}  // namespace

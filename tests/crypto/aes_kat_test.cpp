// Runs the known-answer table of aes.vec against every AES engine this processor offers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "crypto.h"
#include "testhex.h"

namespace {

// One known answer: its section name, its fields by name as hex text, and the file line of its
// "Out" entry, which is used to locate failures.
struct Vector {
    std::string section;
    int line;
    std::map<std::string, std::string> fields;
};

// Botan-style vector file: "[SECTION]" headers, "Name = hex" lines, a vector ends at its
// "Out" line; '#' starts a comment.
std::vector<Vector> LoadVectors(const char* path) {
    // A file that cannot be opened yields an empty list; KnownAnswers rejects that, so a wrong
    // path cannot pass as success.
    std::ifstream in(path);
    std::vector<Vector> out;
    std::string section;
    // Lives across iterations so that a vector can inherit fields from the one before it.
    Vector cur;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            // For "[ECB]" the bracket is found at 4, so three characters are taken from position
            // 1.
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        const auto eq = line.find(" = ");
        if (eq == std::string::npos) {
            continue;
        }
        const std::string name = line.substr(0, eq);
        // The separator " = " is three characters long, hence the + 3.
        cur.fields[name] = line.substr(eq + 3);
        if (name == "Out") {
            cur.section = section;
            cur.line = number;
            out.push_back(cur);
            // Key and IV stay in place, so the file may give them once for several vectors. In and
            // Out are dropped so that a vector lacking its own In fails instead of reusing an old
            // one.
            cur.fields.erase("In");
            cur.fields.erase("Out");
        }
    }
    return out;
}

// The table engine is always listed; the AES-NI one joins only where aesNiEngine() returns it, so
// no test is generated for an engine this processor lacks.
std::vector<const AesEngine*> Engines() {
    std::vector<const AesEngine*> engines = {&aesTableEngine()};
    if (aesNiEngine() != nullptr) {
        engines.push_back(aesNiEngine());
    }
    return engines;
}

// Switches the process-wide engine for one test. The previous engine must be saved before the
// switch and restored afterwards, or later tests such as ChosenBySetting would see the wrong one.
class EngineTest : public testing::TestWithParam<const AesEngine*> {
  protected:
    void SetUp() override {
        previous_ = &aesEngine();
        aesUseEngine(*GetParam());
    }
    void TearDown() override { aesUseEngine(*previous_); }

  private:
    const AesEngine* previous_ = nullptr;
};

// Both directions of one vector through the key and cipher records.
void Check(const Vector& v) {
    SCOPED_TRACE("aes.vec line " + std::to_string(v.line));
    const std::string keyHex = v.fields.at("Key");
    // Any section other than ECB and CBC is run as 1-bit CFB.
    const BYTE mode = v.section == "ECB" ? MODE_ECB : v.section == "CBC" ? MODE_CBC : MODE_CFB1;
    // Null when the vector has no IV; otherwise the pointer refers to text owned by v.
    const char* iv = v.fields.count("IV") != 0 ? v.fields.at("IV").c_str() : nullptr;
    Bytes in = FromHex(v.fields.at("In"));
    const Bytes want = FromHex(v.fields.at("Out"));
    // CFB-1 is a stream: the given prefix is checked inside a zero-filled whole block.
    Bytes ct = want;
    // Rounds up to whole blocks: 5 bytes become 16, while 16 stay 16. The added zeros cannot
    // change the prefix under CFB, where output depends only on input up to that point, and the
    // comparisons below stop at the original length.
    in.resize((in.size() + 15) / 16 * 16);
    ct.resize(in.size());
    const int bits = static_cast<int>(in.size() * 8);

    keyInstance enc;
    keyInstance dec;
    cipherInstance cipher;
    // Each hex digit carries four bits, so 32 digits make a 128-bit key.
    const int keyBits = static_cast<int>(keyHex.size() * 4);
    ASSERT_EQ(makeKey(&enc, DIR_ENCRYPT, keyBits, keyHex.c_str()), 1);
    ASSERT_EQ(makeKey(&dec, DIR_DECRYPT, keyBits, keyHex.c_str()), 1);

    Bytes out(in.size());
    ASSERT_EQ(cipherInit(&cipher, mode, iv), 1);
    ASSERT_EQ(blockEncrypt(&cipher, &enc, in.data(), bits, out.data()), bits);
    EXPECT_EQ(ToHex(out.data(), want.size()), ToHex(want));

    // Starts again from the vector's IV, since encryption has moved the chaining value on.
    ASSERT_EQ(cipherInit(&cipher, mode, iv), 1);
    ASSERT_EQ(blockDecrypt(&cipher, &dec, ct.data(), bits, out.data()), bits);
    const Bytes plain = FromHex(v.fields.at("In"));
    EXPECT_EQ(ToHex(out.data(), plain.size()), ToHex(plain));

    // The one-block core gives the same for ECB.
    if (mode == MODE_ECB) {
        BYTE block[16];
        // Uses the round keys straight from the key record. Each direction needs its own schedule,
        // which is why dec supplies the one for decryption.
        rijndaelEncrypt(enc.rk, enc.Nr, in.data(), block);
        EXPECT_EQ(ToHex(block, 16), ToHex(want.data(), 16));
        rijndaelDecrypt(dec.rk, dec.Nr, want.data(), block);
        EXPECT_EQ(ToHex(block, 16), ToHex(in.data(), 16));
    }
}

TEST_P(EngineTest, KnownAnswers) {
    const std::vector<Vector> vectors = LoadVectors(AES_VECTORS);
    ASSERT_FALSE(vectors.empty());
    for (const Vector& v : vectors) {
        // A failed ASSERT leaves Check but not this loop, so the remaining vectors still run.
        Check(v);
    }
}

INSTANTIATE_TEST_SUITE_P(Aes, EngineTest, testing::ValuesIn(Engines()),
                         [](const testing::TestParamInfo<const AesEngine*>& info) {
                             return std::string(info.param->name);
                         });

// Enciphers the FIPS-197 appendix C.1 block with the engine the setting picks at its first
// use, and reports on standard error which engine ran and whether the block came out right.
[[noreturn]] void RunWithSetting(const char* setting) {
    if (setting != nullptr) {
        setenv("URNE_AES", setting, 1);
    } else {
        unsetenv("URNE_AES");
    }
    keyInstance key;
    cipherInstance cipher;
    const Bytes in = FromHex("00112233445566778899AABBCCDDEEFF");
    BYTE out[16];
    const bool ran = makeKey(&key, DIR_ENCRYPT, 128, "000102030405060708090A0B0C0D0E0F") == 1 &&
                     cipherInit(&cipher, MODE_ECB, nullptr) == 1 &&
                     blockEncrypt(&cipher, &key, in.data(), 128, out) == 128;
    const bool right = ran && ToHex(out, 16) == "69C4E0D86A7B0430D8CDB78070B4C55A";
    std::fprintf(stderr, "engine %s %s\n", aesEngine().name, right ? "right" : "wrong");
    std::exit(0);
}

// AES-NI wherever the processor has it (AES, SSSE3 and SSE4.1), unless URNE_AES=table. Each
// case runs in a fresh process, where the engine is chosen at the first use.
TEST(AesEngine, ChosenBySetting) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#if defined(__x86_64__) || defined(__i386__)
    const bool ni = __builtin_cpu_supports("aes") && __builtin_cpu_supports("ssse3") &&
                    __builtin_cpu_supports("sse4.1");
#else
    const bool ni = false;
#endif
    const std::string fastest = ni ? "aesni" : "table";
    struct Case {
        const char* name;
        const char* setting;
        std::string engine;
    };
    const std::vector<Case> cases = {
        {"unset", nullptr, fastest},      {"table", "table", "table"},
        {"empty", "", fastest},           {"another word", "aesni", fastest},
        {"other case", "TABLE", fastest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(RunWithSetting(c.setting), testing::ExitedWithCode(0),
                    "engine " + c.engine + " right");
    }
}

}  // namespace

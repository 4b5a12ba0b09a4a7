// Golden files: the bytes of be.2, Floppy.be, the enciphered TABLE.URN with its be.3,
// FE_DSK.CRP, the ballot box's LOG.ERR and card records, made from the fixed election
// election.txt (fixed keys and IVs) and compared with the files checked in beside this test.
// Where OpenSSL gives an independent reference, the golden bytes are also checked against it.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "URNBE.h"
#include "cards.h"
#include "crypto.h"
#include "diskette.h"
#include "election.h"
#include "golden.h"
#include "openssl_ref.h"
#include "scratch.h"
#include "sysconst.h"
#include "testhex.h"

namespace {

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::WriteFile;

std::string GoldenPath(const std::string& name) {
    return std::string(GOLDEN_DIR) + "/" + name;
}

void ExpectGolden(const std::string& name, const std::string& made) {
    testsupport::ExpectGolden(GOLDEN_DIR, GOLDEN_PRODUCED, name, made);
}

Bytes Raw(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

std::string Str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

Bytes Key(const mkelection::Key& k) {
    return Bytes(k.begin(), k.end());
}

std::string Sha256(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr), 1);
    std::string hex = ToHex(digest, n);
    std::transform(hex.begin(), hex.end(), hex.begin(), ::tolower);
    return hex;
}

// The system's MAC with OpenSSL's AES: CBC under the MAC key from a zero IV over the data
// padded with 0x80 and zeros, the last block enciphered again under the key's hash (the
// system's own hash, which has no outside reference); the first 8 bytes.
Bytes OpensslMac(const Bytes& data, const Bytes& key) {
    BYTE hashed[16];
    EXPECT_EQ(computeHash(hashed, 16, key.data(), 16), 0);
    Bytes padded = data;
    padded.push_back(0x80);
    padded.resize((padded.size() + 15) / 16 * 16, 0);
    const Bytes cbc = Evp(EVP_aes_128_cbc(), true, key, Bytes(16, 0), padded, false);
    const Bytes last(cbc.end() - 16, cbc.end());
    const Bytes mac = Evp(EVP_aes_128_ecb(), true, Bytes(hashed, hashed + 16), {}, last, false);
    return Bytes(mac.begin(), mac.begin() + 8);
}

// The file-set MAC: the MAC of the MACs of every 1024-byte piece of every file, in order.
std::string OpensslFileSetMac(const std::vector<std::string>& files, const Bytes& key) {
    Bytes collection;
    for (const std::string& f : files) {
        for (std::size_t at = 0; at < f.size(); at += 1024) {
            const Bytes piece = OpensslMac(Raw(f.substr(at, 1024)), key);
            collection.insert(collection.end(), piece.begin(), piece.end());
        }
    }
    return ToHex(OpensslMac(collection, key));
}

// Diskette 1 of the fixed election in A:, the ballot box's key material set from it.
class Golden : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_STREQ(sysconst::Minicodage(), "2718") << "the golden files take MINICODAGE 2718";
        std::string error;
        ASSERT_TRUE(
            mkelection::ParseElection(ReadFile(GoldenPath("election.txt")), election, error))
            << error;
        keys = mkelection::MakeKeys(election, false, 0);  // all four fixed by the election
        ASSERT_TRUE(mkelection::WriteDiskette(election, keys, 1, drives.a(), error)) << error;
        std::memcpy(decryptedMacKey, keys.macKey.data(), 16);
        std::memcpy(decryptedEncKey, keys.dataKey.data(), 16);
        std::memcpy(iv, keys.macIv.data(), 16);
        std::memcpy(ivtmp, keys.macIv.data(), 16);
    }

    testsupport::ScratchDrives drives;
    mkelection::Election election;
    mkelection::KeyMaterial keys;
};

TEST_F(Golden, ElectionDiskette) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(drives.a())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string sums;
    for (const std::string& name : names) {
        sums += Sha256(ReadFile(drives.a(name))) + "  " + name + "\n";
    }
    ExpectGolden("election-diskette/SHA256SUMS", sums);
    ExpectGolden("election-diskette/BE.2", ReadFile(drives.a("BE.2")));
    ExpectGolden("election-diskette/FLOPPY.BE", ReadFile(drives.a("FLOPPY.BE")));
    EXPECT_EQ(Crc_Rijndael("r", "2", "a:", "a:"), 1);

    // Floppy.be: its IV, then the MAC key and the data key in CFB-1 under the code's key.
    const std::string floppy = ReadFile(GoldenPath("election-diskette/FLOPPY.BE"));
    ASSERT_EQ(floppy.size(), 48u);
    BYTE codeKey[16];
    ASSERT_EQ(computeKeyFromPassword(codeKey, election.accessCode.c_str()), 0);
    const Bytes wrapped = Evp(EVP_aes_128_cfb1(), false, Bytes(codeKey, codeKey + 16),
                              Raw(floppy.substr(0, 16)), Raw(floppy.substr(16)), false);
    EXPECT_EQ(ToHex(wrapped), ToHex(Key(keys.macKey)) + ToHex(Key(keys.dataKey)));
    EXPECT_EQ(ToHex(Raw(floppy.substr(0, 16))), ToHex(Key(keys.floppyIv)));

    // be.2: the IV, then the MAC of every file but be.2, in name order.
    const std::string be2 = ReadFile(GoldenPath("election-diskette/BE.2"));
    std::vector<std::string> set;
    for (const std::string& name : names) {
        if (name != "BE.2") {
            set.push_back(ReadFile(drives.a(name)));
        }
    }
    EXPECT_EQ(be2, ToHex(Key(keys.macIv)) + OpensslFileSetMac(set, Key(keys.macKey)));
}

TEST_F(Golden, EncipheredResultTableAndBe3) {
    const std::string plain =
        mkelection::ResultTable(election, mkelection::SampleCounts(election, 7));
    ExpectGolden("hard-disk/TABLE.URN", plain);
    WriteFile(drives.c("TABLE.URN"), plain);
    ASSERT_EQ(Crc_Rijndael("W", "3", "c:", "a:"), 1);
    ExpectGolden("result-diskette/TABLE.URN", ReadFile(drives.a("TABLE.URN")));
    ExpectGolden("result-diskette/BE.3", ReadFile(drives.a("be.3")));

    // The table deciphers with OpenSSL under the data key and the IV of be.2 whose bytes 0, 2,
    // 4 and 6 are the characters of MINICODAGE; be.3 carries that IV as be.2 has it and the
    // MAC of the enciphered table.
    const std::string table = ReadFile(GoldenPath("result-diskette/TABLE.URN"));
    Bytes tableIv = Key(keys.macIv);
    for (int i = 0; i < 4; ++i) {
        tableIv[2 * i] = static_cast<unsigned char>("2718"[i]);
    }
    EXPECT_EQ(Str(Evp(EVP_aes_128_cbc(), false, Key(keys.dataKey), tableIv, Raw(table), true)),
              ReadFile(GoldenPath("hard-disk/TABLE.URN")));
    EXPECT_EQ(ReadFile(GoldenPath("result-diskette/BE.3")),
              ToHex(Key(keys.macIv)) + OpensslFileSetMac({table}, Key(keys.macKey)));
}

// The vote-store backup of an image: erased bytes, the election identifier at 100 and the
// election table at 500. The digest is pinned; the file itself is 127 KiB of ciphertext.
TEST_F(Golden, VoteStoreBackup) {
    std::string image(130048, '\xFF');
    image.replace(100, 15, mkelection::Identifier(election));
    const std::string table = mkelection::UrneTbl(election);
    image.replace(500, table.size(), table);
    WriteFile(drives.a("FE_DSK"), image);
    std::vector<std::string> args = {"aesfile", "c", "a:fe_dsk"};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    ASSERT_EQ(aesfile(static_cast<int>(argv.size()), argv.data()), 1);
    const std::string crp = ReadFile(drives.a("fe_dsk.crp"));
    EXPECT_EQ(crp.size(), 130064u);
    ExpectGolden("result-diskette/FE_DSK.CRP.sha256", Sha256(crp) + "  FE_DSK.CRP\n");

    // AES-128-CBC with padding under the data key, the MAC key as IV.
    const std::string reference =
        Str(Evp(EVP_aes_128_cbc(), true, Key(keys.dataKey), Key(keys.macKey), Raw(image), true));
    EXPECT_EQ(Sha256(reference) + "  FE_DSK.CRP\n",
              ReadFile(GoldenPath("result-diskette/FE_DSK.CRP.sha256")));
}

// a:\LOG.ERR after a diskette without be.2, a backup deciphered with another election's data
// key and a backup that is not there: the ballot box's lines and the file cipher's, in DOS
// text mode.
TEST_F(Golden, BallotBoxLog) {
    std::filesystem::remove(drives.a("BE.2"));
    EXPECT_EQ(Crc_Rijndael("r", "2", "a:", "a:"), -1);

    const std::string image(130048, '\xFF');
    WriteFile(drives.a("FE_DSK.CRP"), Str(Evp(EVP_aes_128_cbc(), true, Key(keys.dataKey),
                                              Key(keys.macKey), Raw(image), true)));
    decryptedEncKey[15] ^= 1;
    std::vector<std::vector<std::string>> calls = {{"aesfile", "d", "a:fe_dsk.crp"},
                                                   {"aesfile", "c", "a:nothere"}};
    for (std::vector<std::string>& args : calls) {
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        EXPECT_EQ(aesfile(static_cast<int>(argv.size()), argv.data()), -1);
    }
    ExpectGolden("result-diskette/LOG.ERR", ReadFile(drives.a("LOG.ERR")));
}

// Card records: the validator's empty records of both categories and voted records.
TEST_F(Golden, CardRecords) {
    struct Case {
        char category;
        const char* vote;  // nullptr: the empty record
    };
    const std::vector<Case> cases = {
        {'N', nullptr},       {'S', nullptr},    {'N', "1:0,2;1:1,2"},
        {'N', "blank;blank"}, {'S', "none;1:0"},
    };
    std::string records;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vote != nullptr ? c.vote : "empty");
        std::string record;
        if (c.vote == nullptr) {
            record = mkelection::BlankCard(election, c.category);
        } else {
            std::vector<mkelection::BallotVote> votes;
            std::string error;
            ASSERT_TRUE(mkelection::ParseVote(election, c.vote, votes, error)) << error;
            ASSERT_TRUE(mkelection::VotedCard(election, c.category, votes, record, error)) << error;
        }
        records += std::string(1, c.category) + " " + (c.vote != nullptr ? c.vote : "empty") +
                   " \"" + record + "\"\n";
    }
    ExpectGolden("cards.txt", records);

    // The card check (positions 6-9) with OpenSSL's AES: the MAC under the card-check key of
    // the category and the vote string (positions 10 to 10 + V), each half of it folded by XOR
    // into one byte with the system's start byte, the same for both halves of every card.
    BYTE cardKey[16];
    ASSERT_EQ(computeCardCheckKey(cardKey, election.accessCode.c_str()), 0);
    const std::size_t v = static_cast<std::size_t>(mkelection::VoteLength(election));
    const std::string golden = ReadFile(GoldenPath("cards.txt"));
    std::vector<int> starts;
    for (std::size_t at = golden.find('"'); at != std::string::npos;
         at = golden.find('"', golden.find('"', at + 1) + 1)) {
        const std::string record = golden.substr(at + 1, golden.find('"', at + 1) - at - 1);
        SCOPED_TRACE(record);
        const Bytes mac = OpensslMac(Raw(record.substr(10, v + 1)), Bytes(cardKey, cardKey + 16));
        for (int half = 0; half < 2; ++half) {
            int start = std::stoi(record.substr(6 + 2 * half, 2), nullptr, 16);
            for (int i = 0; i < 4; ++i) {
                start ^= mac[static_cast<std::size_t>(4 * half + i)];
            }
            starts.push_back(start);
        }
    }
    ASSERT_EQ(starts.size(), 2 * cases.size());
    EXPECT_EQ(std::count(starts.begin(), starts.end(), starts[0]),
              static_cast<long>(starts.size()));
}

}  // namespace

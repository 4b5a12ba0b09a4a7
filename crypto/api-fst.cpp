/*
 * Runs ECB, CBC and 1-bit CFB over the key and cipher records, with the AES block work left to the
 * engine from aesEngine(). A key record and a cipher record must both be set up before a data
 * call; the data calls check them, turn lengths into whole blocks and pick the engine routine by
 * mode. Padded calls build or check the final block in a local buffer. The chunked CBC calls keep
 * their chaining value in g_streams between calls, so one message per direction can be in progress
 * at a time, and the call marked last clears it.
 */
#include "api-fst.h"

#include <cassert>
#include <climits>
#include <cstring>

#include "aes-engine.h"
#include "securezero.h"

namespace {

// Largest padded input whose output length still fits the result.
constexpr int kMaxOctets = INT_MAX - 16;

// Returns 0 to 15, or -1, which no digit can yield, so callers need only test for a negative
// value. For example 'b' gives 1 + 10 = 11.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// n bytes from 2n hexadecimal characters; false at the first other character (the
// terminating NUL included, so a short text is never read past its end).
bool HexToBytes(const char* text, BYTE* out, int n) {
    // Bytes decoded before a bad character stay in out, so a false result can leave it partly
    // written.
    for (int i = 0; i < n; ++i) {
        const int hi = HexValue(text[2 * i]);
        if (hi < 0) {
            return false;
        }
        const int lo = HexValue(text[2 * i + 1]);
        if (lo < 0) {
            return false;
        }
        // The first character is the high half: "4f" gives (4 << 4) | 15 = 0x4f.
        out[i] = static_cast<BYTE>((hi << 4) | lo);
    }
    return true;
}

// The key schedules return 0 for a length they don't support; refusing that here keeps a bad round
// count from reaching the engine.
bool ValidRounds(const keyInstance* key) {
    return key->Nr == 10 || key->Nr == 12 || key->Nr == 14;
}

// Expands the key bytes into both schedules of the record. Callers check direction and keyLen
// first, since any direction other than DIR_ENCRYPT takes the decryption branch and a bad length
// would leave Nr at 0.
void SetUp(keyInstance* key, BYTE direction, int keyLen, const BYTE* bytes) {
    key->direction = direction;
    key->keyLen = keyLen;
    if (direction == DIR_ENCRYPT) {
        key->Nr = rijndaelKeySetupEnc(key->rk, bytes, keyLen);
    } else {
        key->Nr = rijndaelKeySetupDec(key->rk, bytes, keyLen);
    }
    // Built for both directions because CFB-1 runs the forward cipher even to decrypt. Nr depends
    // on the key length alone, so the one value serves rk and ek.
    rijndaelKeySetupEnc(key->ek, bytes, keyLen);
}

// 1-bit CFB over whole blocks, one encipherment of the IV per bit, always with the
// encryption schedule. The IV carries the state into the next call.
void Cfb1(const keyInstance* key, BYTE iv[16], const BYTE* in, BYTE* out, int blocks,
          bool encrypt) {
    const AesEngine& engine = aesEngine();
    BYTE work[16];
    for (int i = 0; i < 16 * blocks; ++i) {
        // The input byte is read whole before out[i] is stored, which is what lets in and out be
        // the same buffer.
        const BYTE src = in[i];
        BYTE dst = 0;
        // Bits go from the most significant to the least, and each costs a full block
        // encipherment, so one 16-byte block takes 128 of them.
        for (int b = 7; b >= 0; --b) {
            engine.encryptBlocks(key->ek, key->Nr, iv, work, 1);
            const BYTE inBit = (src >> b) & 1;
            // Only the top bit of the enciphered IV is used as keystream; the other 127 bits are
            // dropped.
            const BYTE outBit = inBit ^ (work[0] >> 7);
            dst = static_cast<BYTE>(dst | (outBit << b));
            // The bit fed back must be the ciphertext bit on both sides: the output when
            // encrypting, the input when decrypting. Feeding the plaintext bit on either side
            // would make the two registers diverge.
            const BYTE feed = encrypt ? outBit : inBit;
            // Shifts the 16 bytes left by one bit as a single register. Going upwards matters, as
            // iv[j + 1] must still hold its old top bit: with iv[0] = 0x01 and iv[1] = 0x80, iv[0]
            // becomes 0x03.
            for (int j = 0; j < 15; ++j) {
                iv[j] = static_cast<BYTE>((iv[j] << 1) | (iv[j + 1] >> 7));
            }
            iv[15] = static_cast<BYTE>((iv[15] << 1) | feed);
        }
        out[i] = dst;
    }
    secureZero(work, sizeof work);
}

// The final block of a padded encryption: the remaining bytes and n bytes of value n.
void FinalBlock(BYTE block[16], const BYTE* rest, int restLen) {
    // Between 1 and 16, never 0: input that ends on a block boundary gets a whole extra block of
    // 0x10 bytes, so the decrypting side can always find a count in the last byte. With 4 bytes
    // left over, 12 bytes of 0x0c follow them.
    const int padLen = 16 - restLen;
    assert(padLen > 0 && padLen <= 16);
    std::memcpy(block, rest, static_cast<size_t>(restLen));
    std::memset(block + restLen, padLen, static_cast<size_t>(padLen));
}

// Pad count of a deciphered final block, or BAD_DATA.
int PadCount(const BYTE block[16]) {
    const int n = block[15];
    // This range check must come before the loop, where a count above 16 would give a negative
    // starting index.
    if (n < 1 || n > 16) {
        return BAD_DATA;
    }
    // The last n bytes must all equal n: a block ending in 03 03 03 gives 3, one ending in 02 03
    // 03 gives BAD_DATA.
    for (int i = 16 - n; i < 16; ++i) {
        if (block[i] != n) {
            return BAD_DATA;
        }
    }
    return n;
}

// Common entry check of the encrypting calls, 0 meaning usable. The mode is left to the callers
// because they accept different sets: blockEncrypt takes CFB-1, the padded calls don't.
int EncryptChecks(const cipherInstance* cipher, const keyInstance* key) {
    if (cipher == nullptr || key == nullptr || key->direction == DIR_DECRYPT || !ValidRounds(key)) {
        return BAD_CIPHER_STATE;
    }
    return 0;
}

// Unlike blockDecrypt, this refuses CFB-1 outright, so an encryption key is never acceptable here.
int PadDecryptChecks(const cipherInstance* cipher, const keyInstance* key) {
    if (cipher == nullptr || key == nullptr || key->direction == DIR_ENCRYPT ||
        cipher->mode == MODE_CFB1 || !ValidRounds(key)) {
        return BAD_CIPHER_STATE;
    }
    return 0;
}

// Chaining state of the chunked calls, one per direction.
struct Stream {
    BYTE chain[16];
    bool active;
};

// Indexed by DIR_ENCRYPT (0) and DIR_DECRYPT (1), so those values must stay 0 and 1. Being static,
// both streams start out inactive.
Stream g_streams[2];

// Chain of the direction's stream: the cipher record's IV on a stream's first call, the
// module's chaining block (copied into the record) on every later one.
BYTE* StreamChain(BYTE direction, cipherInstance* cipher) {
    // The caller gets a pointer to the stored chain itself, and the engine's CBC calls update it
    // in place; that is how the state reaches the next chunk. The record's IV therefore shows the
    // value from before the current chunk, not after it.
    Stream& s = g_streams[direction];
    if (s.active) {
        std::memcpy(cipher->IV, s.chain, 16);
    } else {
        std::memcpy(s.chain, cipher->IV, 16);
        s.active = true;
    }
    return s.chain;
}

int PadEncrypt2Body(cipherInstance* cipher, keyInstance* key, const BYTE* input, int inputOctets,
                    BYTE* out, int last) {
    // The checks up to the size limit come before StreamChain, so a call they turn away neither
    // opens nor advances a stream.
    if (int r = EncryptChecks(cipher, key); r != 0) {
        return r;
    }
    if (input == nullptr || inputOctets <= 0) {
        return 0;
    }
    // ECB has no chaining, so the call goes to padEncrypt whatever last says, and each chunk is
    // padded on its own.
    if (cipher->mode == MODE_ECB) {
        return padEncrypt(cipher, key, input, inputOctets, out);
    }
    if (cipher->mode != MODE_CBC || out == nullptr) {
        return BAD_CIPHER_STATE;
    }
    if (inputOctets > kMaxOctets) {
        return BAD_DATA;
    }
    // Bytes beyond the last whole block are picked up only when last is set, which is why earlier
    // chunks must be multiples of 16.
    const int m = inputOctets / 16;
    BYTE* chain = StreamChain(DIR_ENCRYPT, cipher);
    aesEngine().cbcEncrypt(key->rk, key->Nr, chain, input, out, static_cast<size_t>(m));
    if (last) {
        BYTE block[16];
        FinalBlock(block, input + 16 * m, inputOctets - 16 * m);
        // Carries on from the chain the whole blocks left behind, so the padded block links to the
        // one before it, even if that came from an earlier chunk. Here out needs room for 16 * (m
        // + 1) bytes.
        aesEngine().cbcEncrypt(key->rk, key->Nr, chain, block, out + 16 * m, 1);
        secureZero(block, sizeof block);
    }
    return 16 * (m + 1);
}

int PadDecrypt2Body(cipherInstance* cipher, keyInstance* key, const BYTE* input, int inputOctets,
                    BYTE* out, int last) {
    if (int r = PadDecryptChecks(cipher, key); r != 0) {
        return r;
    }
    if (input == nullptr || inputOctets <= 0) {
        return 0;
    }
    if (cipher->mode == MODE_ECB) {
        return padDecrypt(cipher, key, input, inputOctets, out);
    }
    if (cipher->mode != MODE_CBC || out == nullptr) {
        return BAD_CIPHER_STATE;
    }
    if (inputOctets % 16 != 0) {
        return BAD_DATA;
    }
    const int m = inputOctets / 16;
    BYTE* chain = StreamChain(DIR_DECRYPT, cipher);
    if (!last) {
        aesEngine().cbcDecrypt(key->rk, key->Nr, chain, input, out, static_cast<size_t>(m));
        return 16 * m;
    }
    // The final block is held back and deciphered into a local buffer, so that padding bytes are
    // not written to out. inputOctets is a positive multiple of 16 by now, so m - 1 is at least 0.
    aesEngine().cbcDecrypt(key->rk, key->Nr, chain, input, out, static_cast<size_t>(m - 1));
    BYTE block[16];
    aesEngine().cbcDecrypt(key->rk, key->Nr, chain, input + 16 * (m - 1), block, 1);
    const int n = PadCount(block);
    if (n > 0) {
        std::memcpy(out + 16 * (m - 1), block, static_cast<size_t>(16 - n));
    }
    secureZero(block, sizeof block);
    // For 48 bytes with a pad count of 5, 32 bytes go straight to out, 11 are copied from block
    // and the result is 43. On BAD_DATA the earlier blocks of this chunk are already in out.
    return n < 0 ? n : 16 * m - n;
}

}  // namespace

// Success is 0 here but 1 in makeKey, so code that handles both should test for a negative result.
// The key is 128 bits, 16 raw bytes.
int makeKeyBinary(keyInstance* key, BYTE direction, const BYTE* key16) {
    if (key == nullptr) {
        return BAD_KEY_INSTANCE;
    }
    if (direction != DIR_ENCRYPT && direction != DIR_DECRYPT) {
        return BAD_KEY_DIR;
    }
    if (key16 == nullptr) {
        return BAD_KEY_MAT;
    }
    SetUp(key, direction, 128, key16);
    return 0;
}

// Selects CBC; a null iv16 means an IV of zeros.
int cipherInitBinary(cipherInstance* cipher, const BYTE* iv16) {
    if (cipher == nullptr) {
        return BAD_CIPHER_STATE;
    }
    cipher->mode = MODE_CBC;
    if (iv16 != nullptr) {
        std::memcpy(cipher->IV, iv16, MAX_IV_SIZE);
    } else {
        std::memset(cipher->IV, 0, MAX_IV_SIZE);
    }
    return 0;
}

int makeKey(keyInstance* key, BYTE direction, int keyLen, const char* keyMaterial) {
    if (key == nullptr) {
        return BAD_KEY_INSTANCE;
    }
    if (direction != DIR_ENCRYPT && direction != DIR_DECRYPT) {
        return BAD_KEY_DIR;
    }
    if (keyLen != 128 && keyLen != 192 && keyLen != 256) {
        return BAD_KEY_MAT;
    }
    key->direction = direction;
    key->keyLen = keyLen;
    if (keyMaterial == nullptr) {
        return BAD_KEY_MAT;
    }
    // Copies at most keyLen / 4 characters: 32 for 128 bits and 64 for 256 bits, which just leaves
    // room for the terminator. Longer text is cut there, and the key is likewise decoded from
    // those characters alone.
    const size_t chars = strnlen(keyMaterial, static_cast<size_t>(keyLen / 4));
    std::memcpy(key->keyMaterial, keyMaterial, chars);
    key->keyMaterial[chars] = 0;
    BYTE bytes[MAXKB];
    // Text that is too short fails here, at its terminating NUL. The wipe on that path covers
    // digits already decoded.
    if (!HexToBytes(keyMaterial, bytes, keyLen / 8)) {
        secureZero(bytes, sizeof bytes);
        return BAD_KEY_MAT;
    }
    SetUp(key, direction, keyLen, bytes);
    secureZero(bytes, sizeof bytes);
    return 1;
}

int cipherInit(cipherInstance* cipher, BYTE mode, const char* IV) {
    if (cipher == nullptr) {
        return BAD_CIPHER_STATE;
    }
    if (mode != MODE_ECB && mode != MODE_CBC && mode != MODE_CFB1) {
        return BAD_CIPHER_MODE;
    }
    cipher->mode = mode;
    if (IV == nullptr) {
        // Decodes straight into the record, so a refused text can leave mode changed and IV partly
        // overwritten.
        std::memset(cipher->IV, 0, MAX_IV_SIZE);
    } else if (!HexToBytes(IV, cipher->IV, MAX_IV_SIZE)) {
        return BAD_CIPHER_INSTANCE;
    }
    return 1;
}

int blockEncrypt(cipherInstance* cipher, keyInstance* key, const BYTE* input, int inputLen,
                 BYTE* outBuffer) {
    if (int r = EncryptChecks(cipher, key); r != 0) {
        return r;
    }
    if (input == nullptr || inputLen <= 0) {
        return 0;
    }
    if (outBuffer == nullptr) {
        return BAD_CIPHER_STATE;
    }
    // Lengths are in bits and a partial block is ignored: 300 bits give 2 blocks and a result of
    // 256. Under 128 bits the result is 0.
    const int blocks = inputLen / 128;
    const AesEngine& engine = aesEngine();
    switch (cipher->mode) {
        case MODE_ECB:
            engine.encryptBlocks(key->rk, key->Nr, input, outBuffer, static_cast<size_t>(blocks));
            break;
        case MODE_CBC:
            // Passes the record's own IV as the chain, so consecutive calls continue one CBC
            // message until the record is set up again.
            engine.cbcEncrypt(key->rk, key->Nr, cipher->IV, input, outBuffer,
                              static_cast<size_t>(blocks));
            break;
        case MODE_CFB1:
            Cfb1(key, cipher->IV, input, outBuffer, blocks, true);
            break;
        default:
            return BAD_CIPHER_STATE;
    }
    return 128 * blocks;
}

int blockDecrypt(cipherInstance* cipher, keyInstance* key, const BYTE* input, int inputLen,
                 BYTE* outBuffer) {
    // CFB-1 accepts a key of either direction because it works from ek; ECB and CBC read rk, which
    // must hold the decryption schedule.
    if (cipher == nullptr || key == nullptr || !ValidRounds(key) ||
        (cipher->mode != MODE_CFB1 && key->direction == DIR_ENCRYPT)) {
        return BAD_CIPHER_STATE;
    }
    if (input == nullptr || inputLen <= 0) {
        return 0;
    }
    if (outBuffer == nullptr) {
        return BAD_CIPHER_STATE;
    }
    const int blocks = inputLen / 128;
    const AesEngine& engine = aesEngine();
    switch (cipher->mode) {
        case MODE_ECB:
            engine.decryptBlocks(key->rk, key->Nr, input, outBuffer, static_cast<size_t>(blocks));
            break;
        case MODE_CBC:
            engine.cbcDecrypt(key->rk, key->Nr, cipher->IV, input, outBuffer,
                              static_cast<size_t>(blocks));
            break;
        case MODE_CFB1:
            Cfb1(key, cipher->IV, input, outBuffer, blocks, false);
            break;
        default:
            return BAD_CIPHER_STATE;
    }
    return 128 * blocks;
}

int padEncrypt(cipherInstance* cipher, keyInstance* key, const BYTE* input, int inputOctets,
               BYTE* outBuffer) {
    if (int r = EncryptChecks(cipher, key); r != 0) {
        return r;
    }
    if (input == nullptr || inputOctets <= 0) {
        return 0;
    }
    if ((cipher->mode != MODE_ECB && cipher->mode != MODE_CBC) || outBuffer == nullptr) {
        return BAD_CIPHER_STATE;
    }
    // At the limit, 2147483631 bytes, m is 134217726 and the padded length 2147483632, still
    // within int.
    if (inputOctets > kMaxOctets) {
        return BAD_DATA;
    }
    const int m = inputOctets / 16;
    const AesEngine& engine = aesEngine();
    BYTE block[16];
    FinalBlock(block, input + 16 * m, inputOctets - 16 * m);
    if (cipher->mode == MODE_ECB) {
        engine.encryptBlocks(key->rk, key->Nr, input, outBuffer, static_cast<size_t>(m));
        engine.encryptBlocks(key->rk, key->Nr, block, outBuffer + 16 * m, 1);
    } else {
        // The record's IV stays as it was: every padded call starts from it.
        BYTE chain[16];
        std::memcpy(chain, cipher->IV, 16);
        engine.cbcEncrypt(key->rk, key->Nr, chain, input, outBuffer, static_cast<size_t>(m));
        // The chain now holds the last ciphertext block, or the IV itself when the input was
        // shorter than one block.
        engine.cbcEncrypt(key->rk, key->Nr, chain, block, outBuffer + 16 * m, 1);
    }
    secureZero(block, sizeof block);
    return 16 * (m + 1);
}

int padDecrypt(cipherInstance* cipher, keyInstance* key, const BYTE* input, int inputOctets,
               BYTE* outBuffer) {
    if (int r = PadDecryptChecks(cipher, key); r != 0) {
        return r;
    }
    if (input == nullptr || inputOctets <= 0) {
        return 0;
    }
    if ((cipher->mode != MODE_ECB && cipher->mode != MODE_CBC) || outBuffer == nullptr) {
        return BAD_CIPHER_STATE;
    }
    // Ciphertext of a padded message is whole blocks. With the test for a positive length above,
    // this guarantees m >= 1 and so a final block to read.
    if (inputOctets % 16 != 0) {
        return BAD_DATA;
    }
    const int m = inputOctets / 16;
    const AesEngine& engine = aesEngine();
    BYTE block[16];
    if (cipher->mode == MODE_ECB) {
        engine.decryptBlocks(key->rk, key->Nr, input, outBuffer, static_cast<size_t>(m - 1));
        engine.decryptBlocks(key->rk, key->Nr, input + 16 * (m - 1), block, 1);
    } else {
        // All blocks but the last advance the record's IV; the last one does not.
        engine.cbcDecrypt(key->rk, key->Nr, cipher->IV, input, outBuffer,
                          static_cast<size_t>(m - 1));
        BYTE chain[16];
        std::memcpy(chain, cipher->IV, 16);
        engine.cbcDecrypt(key->rk, key->Nr, chain, input + 16 * (m - 1), block, 1);
    }
    // A count of 16 means the final block was all padding: nothing is copied, and 32 input bytes
    // give 16 * 2 - 16 = 16.
    const int n = PadCount(block);
    if (n > 0) {
        std::memcpy(outBuffer + 16 * (m - 1), block, static_cast<size_t>(16 - n));
    }
    secureZero(block, sizeof block);
    return n < 0 ? n : 16 * m - n;
}

int padEncrypt2(cipherInstance* cipher, keyInstance* key, const BYTE* input, int inputOctets,
                BYTE* outBuffer, int last) {
    const int r = PadEncrypt2Body(cipher, key, input, inputOctets, outBuffer, last);
    // The reset does not depend on r, so a failed last call also ends the stream and the next
    // message starts from its record's IV.
    if (last) {
        padStreamReset(DIR_ENCRYPT);
    }
    return r;
}

int padDecrypt2(cipherInstance* cipher, keyInstance* key, const BYTE* input, int inputOctets,
                BYTE* outBuffer, int last) {
    const int r = PadDecrypt2Body(cipher, key, input, inputOctets, outBuffer, last);
    if (last) {
        padStreamReset(DIR_DECRYPT);
    }
    return r;
}

void padStreamReset(BYTE direction) {
    // The check keeps any other value from indexing outside g_streams.
    if (direction == DIR_ENCRYPT || direction == DIR_DECRYPT) {
        secureZero(g_streams[direction].chain, 16);
        g_streams[direction].active = false;
    }
}

int encryptData(BYTE* out, cipherInstance* cipher, keyInstance* key, const BYTE* in, int len) {
    return padEncrypt(cipher, key, in, len, out);
}

int decryptData(BYTE* out, cipherInstance* cipher, keyInstance* key, const BYTE* in, int len) {
    return padDecrypt(cipher, key, in, len, out);
}

int encryptData2(BYTE* out, cipherInstance* cipher, keyInstance* key, const BYTE* in, long len,
                 int last) {
    // Tested before the cast, since a long may not fit an int. This path never reaches
    // padEncrypt2, so it has to end the stream itself when last is set.
    if (len > kMaxOctets) {
        if (last) {
            padStreamReset(DIR_ENCRYPT);
        }
        return BAD_DATA;
    }
    // A negative length is passed on as 0, which yields no data but still lets a last call reset
    // the stream.
    return padEncrypt2(cipher, key, in, len < 0 ? 0 : static_cast<int>(len), out, last);
}

int decryptData2(BYTE* out, cipherInstance* cipher, keyInstance* key, const BYTE* in, long len,
                 int last) {
    // Same order as in encryptData2: limit, reset on last, then the narrowing cast.
    if (len > kMaxOctets) {
        if (last) {
            padStreamReset(DIR_DECRYPT);
        }
        return BAD_DATA;
    }
    return padDecrypt2(cipher, key, in, len < 0 ? 0 : static_cast<int>(len), out, last);
}

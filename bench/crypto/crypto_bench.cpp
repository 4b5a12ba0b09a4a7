// AES-128-CBC throughput of the table and AES-NI engines beside OpenSSL on the same buffers,
// and the cost of one MAC of a 1024-byte piece and of one access-code key.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <vector>

#include "crypto.h"

namespace {

const BYTE kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                       0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
const BYTE kIv[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Gives the same bytes on every run: 3, 10, 17 and so on, modulo 256.
std::vector<BYTE> Buffer(size_t n) {
    std::vector<BYTE> b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<BYTE>(i * 7 + 3);
    }
    return b;
}

// Null when engine 1 is asked for and the processor lacks AES-NI, so the caller must test the
// result.
const AesEngine* EngineOf(int which) {
    return which == 0 ? &aesTableEngine() : aesNiEngine();
}

// Block CBC through the key and cipher records, on the chosen engine, in place.
void Cbc(benchmark::State& state, bool encrypt) {
    const AesEngine* engine = EngineOf(static_cast<int>(state.range(0)));
    if (engine == nullptr) {
        state.SkipWithError("no AES-NI on this processor");
        return;
    }
    // The engine choice is global, so it is put back at the end; otherwise later benchmarks that
    // use the current engine would run on this one.
    const AesEngine& previous = aesEngine();
    aesUseEngine(*engine);
    std::vector<BYTE> buf = Buffer(static_cast<size_t>(state.range(1)));
    keyInstance key;
    cipherInstance cipher;
    makeKeyBinary(&key, encrypt ? DIR_ENCRYPT : DIR_DECRYPT, kKey);
    // The block calls take their length in bits: 16384 bytes are 131072 bits.
    const int bits = static_cast<int>(buf.size() * 8);
    for (auto _ : state) {
        // CBC carries its chaining value in the cipher record, so each pass starts again from the
        // same IV.
        cipherInitBinary(&cipher, kIv);
        const int r = encrypt ? blockEncrypt(&cipher, &key, buf.data(), bits, buf.data())
                              : blockDecrypt(&cipher, &key, buf.data(), bits, buf.data());
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(1));
    state.SetLabel(engine->name);
    aesUseEngine(previous);
}

void BM_CbcEncrypt(benchmark::State& state) {
    Cbc(state, true);
}

// CBC decryption needs just the ciphertext of the previous block, so an engine can work on several
// blocks at once; encryption must wait for each block's result.
void BM_CbcDecrypt(benchmark::State& state) {
    Cbc(state, false);
}

// The key is set once, outside the timed loop, as for our engines; each pass sets the IV.
void Evp(benchmark::State& state, bool encrypt) {
    std::vector<BYTE> buf = Buffer(static_cast<size_t>(state.range(0)));
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, kKey, kIv, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    for (auto _ : state) {
        int n = 0;
        EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, kIv, -1);
        EVP_CipherUpdate(ctx, buf.data(), &n, buf.data(), static_cast<int>(buf.size()));
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    state.SetLabel("openssl");
}

void BM_CbcEncryptOpenSsl(benchmark::State& state) {
    Evp(state, true);
}

void BM_CbcDecryptOpenSsl(benchmark::State& state) {
    Evp(state, false);
}

// The file procedure's whole path for one chunk: chunked padded CBC, in place.
void BM_EncryptData2Chunk(benchmark::State& state) {
    // The 16 spare bytes leave room for a padding block after a full chunk.
    std::vector<BYTE> buf = Buffer(16384 + 16);
    keyInstance key;
    cipherInstance cipher;
    makeKeyBinary(&key, DIR_ENCRYPT, kKey);
    cipherInitBinary(&cipher, kIv);
    for (auto _ : state) {
        // The final 0 means that more data follows, so the chain runs on from one pass to the
        // next.
        benchmark::DoNotOptimize(encryptData2(buf.data(), &cipher, &key, buf.data(), 16384, 0));
    }
    // Closes the chain with an empty last chunk, outside the timed loop.
    encryptData2(buf.data(), &cipher, &key, buf.data(), 0, 1);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 16384);
    state.SetLabel(aesEngine().name);
}

void BM_ComputeMac1024(benchmark::State& state) {
    std::vector<BYTE> piece = Buffer(1024);
    BYTE mac[9];
    for (auto _ : state) {
        benchmark::DoNotOptimize(computeMac(mac, 8, piece.data(), 1024, kKey));
    }
    state.SetLabel(aesEngine().name);
}

void BM_ComputeKeyFromPassword(benchmark::State& state) {
    BYTE key[16];
    for (auto _ : state) {
        benchmark::DoNotOptimize(computeKeyFromPassword(key, "1234567896"));
    }
    state.SetLabel(aesEngine().name);
}

// Engine 0 is the table, 1 AES-NI; sizes are one file chunk and 1 MiB.
BENCHMARK(BM_CbcEncrypt)->ArgsProduct({{0, 1}, {16384, 1 << 20}});
// Same sizes as the engine runs, so that the rates can be compared line by line.
BENCHMARK(BM_CbcEncryptOpenSsl)->Arg(16384)->Arg(1 << 20);
BENCHMARK(BM_CbcDecrypt)->ArgsProduct({{0, 1}, {16384, 1 << 20}});
BENCHMARK(BM_CbcDecryptOpenSsl)->Arg(16384)->Arg(1 << 20);
BENCHMARK(BM_EncryptData2Chunk);
BENCHMARK(BM_ComputeMac1024);
BENCHMARK(BM_ComputeKeyFromPassword);

}  // namespace

// Defines main, so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();

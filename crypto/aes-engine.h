// The AES engines behind the block modes: the table implementation and, on processors that
// have it, the AES-NI one. Both take the round keys of alg-fst (32-bit words, first key byte
// most significant; the equivalent-inverse-cipher schedule for decryption), so a key record
// set up once serves either engine. One engine is chosen at the first use: AES-NI when the
// processor has it, unless the setting URNE_AES=table asks for the table engine.
//
// Every entry accepts out == in. The CBC entries read the chain from iv and leave the last
// ciphertext block there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "alg-fst.h"

struct AesEngine {
    const char* name;
    void (*encryptBlocks)(const std::uint32_t* rk, int Nr, const BYTE* in, BYTE* out,
                          std::size_t blocks);
    void (*decryptBlocks)(const std::uint32_t* rk, int Nr, const BYTE* in, BYTE* out,
                          std::size_t blocks);
    void (*cbcEncrypt)(const std::uint32_t* rk, int Nr, BYTE iv[16], const BYTE* in, BYTE* out,
                       std::size_t blocks);
    void (*cbcDecrypt)(const std::uint32_t* rk, int Nr, BYTE iv[16], const BYTE* in, BYTE* out,
                       std::size_t blocks);
};

const AesEngine& aesTableEngine();
// The AES-NI engine, or null when this processor (or this build) has none.
const AesEngine* aesNiEngine();

// The engine in use.
const AesEngine& aesEngine();
// Puts an engine in use for the rest of the run (tests and benchmarks compare the engines).
void aesUseEngine(const AesEngine& engine);

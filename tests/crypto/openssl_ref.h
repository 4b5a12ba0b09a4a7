// OpenSSL's libcrypto as the reference for AES modes.
#pragma once

#include <openssl/evp.h>

#include <stdexcept>

#include "testhex.h"

// One EVP pass; pad selects PKCS#7 padding (CBC and ECB only).
inline Bytes Evp(const EVP_CIPHER* type, bool encrypt, const Bytes& key, const Bytes& iv,
                 const Bytes& in, bool pad) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(in.size() + 32);
    int n = 0;
    int total = 0;
    bool ok = EVP_CipherInit_ex(ctx, type, nullptr, key.data(), iv.empty() ? nullptr : iv.data(),
                                encrypt ? 1 : 0) == 1;
    ok = ok && EVP_CIPHER_CTX_set_padding(ctx, pad ? 1 : 0) == 1;
    ok = ok && EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())) == 1;
    total = n;
    ok = ok && EVP_CipherFinal_ex(ctx, out.data() + total, &n) == 1;
    total += n;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        throw std::runtime_error("EVP failed");
    }
    out.resize(static_cast<size_t>(total));
    return out;
}

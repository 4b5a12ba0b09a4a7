/*
 * Keeps one program-wide pointer to the AES engine, chosen when aesEngine or aesUseEngine first
 * runs; aesUseEngine then overwrites it, so later aesEngine calls return the replacement.
 */
#include "aes-engine.h"

#include <cstdlib>
#include <cstring>

namespace {

const AesEngine* Choose() {
    const char* setting = std::getenv("URNE_AES");
    if (setting != nullptr && std::strcmp(setting, "table") == 0) {
        return &aesTableEngine();
    }
    const AesEngine* ni = aesNiEngine();
    return ni != nullptr ? ni : &aesTableEngine();
}

const AesEngine*& Current() {
    static const AesEngine* current = Choose();
    return current;
}

}  // namespace

const AesEngine& aesEngine() {
    return *Current();
}

void aesUseEngine(const AesEngine& engine) {
    Current() = &engine;
}

// The constants of the system that every program and the election material share.
// Changing any of them changes every key, MAC, card check and election check code.
#pragma once

namespace sysconst {

// Start value of the chain of the AES-based iterated hash.
inline constexpr unsigned char kHashStartBlock[16] = {
    0x24, 0x3F, 0x6A, 0x88, 0x85, 0xA3, 0x08, 0xD3, 0x13, 0x19, 0x8A, 0x2E, 0x03, 0x70, 0x73, 0x44};
// Filler of the hash's final (length) block.
inline constexpr unsigned char kHashFiller = 0xA5;

// Symbol alphabet of the election check code written on every card.
inline constexpr char kTokenAlphabet[] = "E38YXLCIQ1ZV4N2RPBD5UT0A9FOMJ7WSKG6H";
// Start byte of the card check computation.
inline constexpr unsigned char kCardCheckStart = 0x3C;

// The four-digit constant of the short password ("Minicodage"). It is a secret of the
// system, so it is a setting: environment variable MINICODAGE, exactly four decimal digits,
// default "2718". A malformed value stops the program with a message on standard error.
const char* Minicodage();

}  // namespace sysconst

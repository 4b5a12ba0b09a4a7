// The fixed election of the golden files (tests/golden/election.txt) opened on a box of either
// family, the votes of three voted cards stored at known slots, and the vote store pinned: its
// copies compared byte for byte with a golden image that is itself checked against the store's
// layout worked out by hand.
#pragma once

#include <string>

#include "box.h"

namespace boxtest {

void StoreVotesOfAGeneratedElection(Box& box);

// A vote record (V + 5 bytes) enciphered or deciphered as the store keeps it at `address`,
// worked out from the layout, not by the box's code: each byte XORed with the key that
// alternates the short password's characters and the seven digits of the address
// ("%07ld"), password first (P0 D0 P1 D1 ... P6 D6 P7).
std::string RecordCipher(const std::string& bytes, long address, const std::string& password);

// A store image as a short text: its size, then each run of bytes that are not erased (0xFF)
// as its address and its bytes in hexadecimal, 32 to a line.
std::string StoreDump(const std::string& image);

}  // namespace boxtest

// The fixed keys of the election the seed corpora come from (tests/golden/election.txt).
#pragma once

namespace fuzzkeys {

inline constexpr char kAccessCode[] = "1234567896";
inline constexpr char kMacKey[] = "2B7E151628AED2A6ABF7158809CF4F3C";
inline constexpr char kDataKey[] = "000102030405060708090A0B0C0D0E0F";

}  // namespace fuzzkeys

// A small election made by the election generator, with fixed keys, for the tests of the
// programs that read election diskettes and result diskettes. Users link election_gen.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "diskette.h"
#include "election.h"

namespace testsupport {

// Two ballots (types 1 and 6), French and Dutch.
inline constexpr char kTestElection[] = R"(
date: 13.10.2024
district: 210
canton: 4
station: 17
municipality: 99001 Brumevaux
language: fr/nl
access-code: 1234567896
ballot: 1
  list: LISTE A
    effective: DUPONT / Jean
    effective: MARTIN / Marie
    substitute: LEROY / Paul
  list: LISTE B
    effective: PEETERS / Jan
ballot: 6
  list: AVENIR
    effective: WILLEMS / Luc
)";

inline mkelection::Election TestElection(const char* text = kTestElection) {
    mkelection::Election e;
    std::string error;
    EXPECT_TRUE(mkelection::ParseElection(text, e, error)) << error;
    return e;
}

inline mkelection::KeyMaterial TestKeys(const mkelection::Election& e) {
    return mkelection::MakeKeys(e, true, 1234);
}

inline std::string KeyText(const mkelection::Key& key) {
    std::string out;
    static const char kDigits[] = "0123456789ABCDEF";
    for (unsigned char b : key) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

}  // namespace testsupport

#pragma once
#include <cstdint>
#include <string>

#include "platform/foundation/Bytes.hpp"

namespace zuno::safetyCode {

// What two people compare to know that their chat is sealed with each other's keys and no one
// else's: 60 digits, the same on both phones. Each person's half is 30 digits from the SHA-256 of
// "zunora-safety-code-v1", their user id (8 bytes, big-endian) and their identity public key:
// six 5-byte pieces, each read big-endian, modulo 100000, written with 5 digits. The half of the
// lower user id comes first.
std::string forPair(std::int64_t userA, ByteView publicKeyA, std::int64_t userB, ByteView publicKeyB);

// The 30 digits of one person's key.
std::string digitsFor(std::int64_t userID, ByteView publicKey);

// Digits in groups of five, one space between groups, four groups to a line: how the code is
// shown, so two people can read it to each other group by group.
std::string grouped(const std::string& digits);

} // namespace zuno::safetyCode

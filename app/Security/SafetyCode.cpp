/*
 * Turns two users' ids and public keys into a code both can compare. Each half is hashed
 * independently of the other, then the halves are joined in an order that does not depend on who
 * computes it; grouping only changes the layout.
 */
#include "app/Security/SafetyCode.hpp"

#include <cstdio>

#include "platform/crypto/Sha256.hpp"

namespace zuno::safetyCode {

std::string digitsFor(std::int64_t userID, ByteView publicKey) {
    static const std::string label = "zunora-safety-code-v1";
    Bytes input(label.begin(), label.end());
    const auto id = static_cast<std::uint64_t>(userID);
    // Highest byte first: id 258 becomes six zero bytes, then 1 and 2.
    for (int shift = 56; shift >= 0; shift -= 8) input.push_back(static_cast<std::uint8_t>(id >> shift));
    input.insert(input.end(), publicKey.begin(), publicKey.end());
    const auto digest = crypto::sha256(input);
    std::string digits;
    digits.reserve(30);
    // Uses digest bytes 0 to 29; the last two are left out.
    for (std::size_t piece = 0; piece < 6; ++piece) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < 5; ++i) value = (value << 8) | digest[piece * 5 + i];
        char five[6];
        // Zero padding keeps the half at 30 digits: a value of 1234500042 leaves 42 and is written
        // "00042".
        std::snprintf(five, sizeof five, "%05u", static_cast<unsigned>(value % 100000));
        digits += five;
    }
    return digits;
}

std::string forPair(std::int64_t userA, ByteView publicKeyA, std::int64_t userB, ByteView publicKeyB) {
    std::string a = digitsFor(userA, publicKeyA);
    std::string b = digitsFor(userB, publicKeyB);
    return userA <= userB ? a + b : b + a;
}

std::string grouped(const std::string& digits) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 5);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Tested before the space, since each multiple of 20 is also one of 5.
        if (i > 0 && i % 20 == 0) out += '\n';
        else if (i > 0 && i % 5 == 0) out += ' ';
        out += digits[i];
    }
    return out;
}

} // namespace zuno::safetyCode

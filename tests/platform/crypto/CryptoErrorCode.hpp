#pragma once
#include <gtest/gtest.h>

#include "platform/crypto/CryptoError.hpp"

namespace zuno::crypto {

// The code of the CryptoError that f throws; a failure when it throws none.
template <class F>
CryptoError::Code codeOf(F&& f) {
    try {
        f();
    } catch (const CryptoError& e) {
        return e.code();
    }
    ADD_FAILURE() << "no CryptoError thrown";
    return CryptoError::Code::internal;
}

} // namespace zuno::crypto

#pragma once
// The error a call is expected to fail with.
#include <gtest/gtest.h>

#include "core/Messaging/ZunoError.hpp"

namespace zuno::test {

// The ZunoError `f` throws; a test failure, and a stand-in error, when it throws none.
template <class F>
ZunoError errorOf(F&& f) {
    try {
        f();
    } catch (const ZunoError& e) {
        return e;
    }
    ADD_FAILURE() << "no ZunoError";
    return ZunoError::network("none");
}

} // namespace zuno::test

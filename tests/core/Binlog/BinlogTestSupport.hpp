#pragma once
#include <gtest/gtest.h>

#include <string_view>

#include "core/Binlog/BinlogError.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno::binlog_test {

inline Bytes hex(std::string_view h) { return fromHex(h); }

template <typename F>
void expectBinlogError(F&& f, const BinlogError& expected) {
    try {
        f();
        ADD_FAILURE() << "expected " << expected.what() << ", but nothing was thrown";
    } catch (const BinlogError& e) {
        EXPECT_EQ(e, expected) << "got " << e.what() << ", expected " << expected.what();
    }
}

} // namespace zuno::binlog_test

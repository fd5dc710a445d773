/*
 * Shared helpers for the binlog tests: hex text to bytes, checks that a call fails with a given
 * BinlogError, and printers for the binlog values. A table of malformed inputs goes through
 * expectEachRefused, which decodes each entry and leaves the comparison to expectBinlogError. The
 * printers are used by GoogleTest when an assertion fails.
 */
#pragma once
#include <gtest/gtest.h>

#include <ostream>
#include <string_view>
#include <variant>
#include <vector>

#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/ObjectUpdateBlock.hpp"
#include "core/Binlog/StoredObject.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno::binlog_test {

inline Bytes hex(std::string_view h) { return fromHex(h); }

template <typename F>
void expectBinlogError(F&& f, const BinlogError& expected) {
    // Equality includes the byte an error carries, not just its case. Exceptions of other types
    // pass through to the calling test.
    try {
        f();
        ADD_FAILURE() << "expected " << expected.what() << ", but nothing was thrown";
    } catch (const BinlogError& e) {
        EXPECT_EQ(e, expected) << "got " << e.what() << ", expected " << expected.what();
    }
}

// Bytes a decoder must refuse, and the error it must refuse them with.
struct Malformed {
    const char* name;
    const char* bytes;
    BinlogError error;
};

// `decode` refuses each case's bytes with the case's error.
template <typename Decode>
void expectEachRefused(const std::vector<Malformed>& cases, Decode&& decode) {
    for (const auto& c : cases) {
        // Puts the case name into any failure below, since all cases share the same assertion.
        SCOPED_TRACE(c.name);
        expectBinlogError([&] { decode(hex(c.bytes)); }, c.error);
    }
}

} // namespace zuno::binlog_test

// Readable failure messages for the binlog values.
namespace zuno {
// GoogleTest finds these overloads through the argument's namespace, so they must stay in zuno,
// beside the types.
inline void PrintTo(const BitMask& m, std::ostream* os) { *os << "mask(" << toHex(m.bytes()) << ")"; }
inline void PrintTo(const CreateBlock& b, std::ostream* os) {
    *os << "create(" << b.objectID << ", type " << b.typeID << ", mask " << toHex(b.presentMask.bytes()) << ", fields "
        << toHex(b.fields) << ")";
}
// Log operations appear only as a count, so two blocks that differ just in their operations print
// alike.
inline void PrintTo(const UpdateBlock& b, std::ostream* os) {
    *os << "update(" << b.objectID << ", type " << b.typeID << ", mask " << toHex(b.updateMask.bytes()) << ", fields "
        << toHex(b.fields) << ", " << b.logOps.size() << " ops)";
}
inline void PrintTo(const DeleteBlock& b, std::ostream* os) { *os << "delete(" << b.objectID << ", type " << b.typeID << ")"; }
inline void PrintTo(const ObjectUpdateBlock& b, std::ostream* os) {
    // Passes the held block to its own overload.
    std::visit([os](const auto& v) { PrintTo(v, os); }, b.value);
}
inline void PrintTo(const StoredObject& o, std::ostream* os) {
    *os << "stored(" << o.objectID << ", type " << o.typeID << ", fields " << toHex(o.fields) << ", mask "
        << toHex(o.presentMask.bytes()) << (o.deleted ? ", deleted)" : ")");
}
} // namespace zuno

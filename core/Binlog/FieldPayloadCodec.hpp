#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "core/Binlog/BinlogSchema.hpp"
#include "core/Binlog/BitMask.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Field id -> that field's complete raw encoding (length prefix included).
using RawFieldMap = std::map<std::uint16_t, Bytes>;

// Splits, joins, merges and patches object payloads: the raw encodings of the present fields
// (not ignored, bit set) in ascending field-id order. Values are never interpreted, only
// measured. Every failure is BinlogError::unexpectedEOF and nothing partial is returned.
// A descriptor that repeats a field id is read as if it listed that id once.
struct FieldPayloadCodec {
    FieldPayloadCodec() = delete;

    struct Merged {
        Bytes payload;
        BitMask presentMask;
        bool operator==(const Merged&) const = default;
    };
    struct Replaced {
        Bytes payload;
        BitMask mask;
        bool operator==(const Replaced&) const = default;
    };

    // The update's fields replace the stored ones; every other stored field stays and no bit is cleared.
    static Merged merge(ByteView existingPayload, const BitMask& existingPresentMask, ByteView updatePayload,
                        const BitMask& updateMask, const TypeDescriptor& descriptor);
    // Replacements are complete raw encodings; their bits are set even for fields the descriptor
    // does not list or ignores (which then take no bytes).
    static Replaced replacingRawFields(ByteView payload, const BitMask& mask, const TypeDescriptor& descriptor,
                                       const RawFieldMap& replacements);

    // The building blocks, also used by decoders that read typed values from a payload.
    // The fields a payload holds under its mask, in the order they are laid out, each id once.
    static std::vector<const FieldDescriptor*> presentFields(const BitMask& mask, const TypeDescriptor& descriptor);
    static RawFieldMap decode(ByteView payload, const BitMask& mask, const TypeDescriptor& descriptor);
    static Bytes encode(const RawFieldMap& values, const BitMask& mask, const TypeDescriptor& descriptor);
    static Bytes readRawField(ByteView bytes, std::size_t& offset, FieldType type);
    static std::uint64_t readRawUVarint(ByteView bytes, std::size_t& offset);
};

} // namespace zuno

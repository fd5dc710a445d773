#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <variant>

#include "core/Binlog/BinlogSchema.hpp"
#include "core/Binlog/BitMask.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// An object payload decoded into typed values by field id. Texts are read past, never kept.
class DecodedObjectFields {
public:
    using Value = std::variant<std::int64_t, std::int32_t, Bytes, bool>;

    void set(std::uint16_t field, Value v) { values_[field] = std::move(v); }

    std::optional<std::int64_t> int64(std::uint16_t f) const { return get<std::int64_t>(f); }
    std::optional<std::int32_t> int32(std::uint16_t f) const { return get<std::int32_t>(f); }
    std::optional<Bytes> bytes(std::uint16_t f) const { return get<Bytes>(f); }
    std::optional<bool> boolean(std::uint16_t f) const { return get<bool>(f); }
    bool has(std::uint16_t f) const { return values_.contains(f); }

private:
    template <class T>
    std::optional<T> get(std::uint16_t field) const {
        auto it = values_.find(field);
        if (it == values_.end()) return std::nullopt;
        if (const T* v = std::get_if<T>(&it->second)) return *v;
        return std::nullopt;
    }

    std::map<std::uint16_t, Value> values_;
};

// Reads the fields present under the mask (not ignored) in ascending id order. A short payload
// throws BinlogError::unexpectedEOF; bytes left over throw ZunoError::payload("object update event
// synthesis trailing bytes"); an int32 field beyond 32 bits throws ZunoError::payload too.
DecodedObjectFields decodeObjectFields(ByteView payload, const BitMask& mask, const TypeDescriptor& descriptor);

} // namespace zuno

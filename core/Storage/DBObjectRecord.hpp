#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// One binlog object as last received: its field payload and presence mask.
struct DBObjectRecord {
    static constexpr std::string_view tableName = "object_records";

    std::int64_t typeID = 0;
    std::int64_t objectID = 0;
    std::string schemaHash;
    Bytes payload;
    Bytes presentMask;
    bool deleted = false;
    std::int64_t localUpdatedAtMs = 0;

    bool operator==(const DBObjectRecord&) const = default;
};

} // namespace zuno

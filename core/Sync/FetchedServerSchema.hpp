#pragma once
#include <string>

#include "core/Binlog/BinlogSchema.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// The server's current schema: its hash, the document exactly as received, and the decoded schema.
struct FetchedServerSchema {
    std::string hash;
    Bytes blob;
    BinlogSchema schema;
};

} // namespace zuno

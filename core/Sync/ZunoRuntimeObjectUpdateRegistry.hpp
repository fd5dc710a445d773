#pragma once
#include <memory>
#include <string>

#include "core/Binlog/BinlogSchema.hpp"
#include "core/Binlog/TypeRegistry.hpp"

namespace zuno {

// The schema compiled into the client, so object updates apply before the server's schema was
// ever fetched: messages, friendships, friend requests, conversations, conversation summaries
// and conversation events in the "conversation" and "user_social" update domains.
struct ZunoRuntimeObjectUpdateRegistry {
    ZunoRuntimeObjectUpdateRegistry() = delete;

    // A fixed name, not computed from the content.
    static const std::string& schemaHash();
    // Built anew on every call.
    static BinlogSchema schema();
    // A new registry with schema() loaded.
    static std::shared_ptr<TypeRegistry> make();
};

} // namespace zuno

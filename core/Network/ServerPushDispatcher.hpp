#pragma once
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "core/Binlog/ObjectUpdateBlock.hpp"

namespace zuno {

// A push of the older stack: an object created or updated, or the server schema changed.
struct ServerPush {
    struct Create {
        CreateBlock block;
        bool operator==(const Create&) const = default;
    };
    struct Update {
        UpdateBlock block;
        bool operator==(const Update&) const = default;
    };
    struct SchemaChanged {
        std::string hash;
        bool operator==(const SchemaChanged&) const = default;
    };
    using Case = std::variant<Create, Update, SchemaChanged>;

    static ServerPush create(CreateBlock block) { return {Create{std::move(block)}}; }
    static ServerPush update(UpdateBlock block) { return {Update{std::move(block)}}; }
    static ServerPush schemaChanged(std::string hash) { return {SchemaChanged{std::move(hash)}}; }

    Case value;
    bool operator==(const ServerPush&) const = default;
};

// Fans each push out to every registered handler, in registration order, on the caller's
// thread. Handlers are kept for the dispatcher's life. Not thread-safe.
class ServerPushDispatcher {
public:
    using Handler = std::function<void(const ServerPush&)>;

    void observe(Handler handler);
    // Handlers registered while a dispatch runs are first called by the next dispatch.
    void dispatch(const ServerPush& push) const;

private:
    std::vector<Handler> handlers_;
};

} // namespace zuno

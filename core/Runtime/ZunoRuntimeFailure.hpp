#pragma once
#include <string>
#include <variant>

#include "core/Messaging/ZunoError.hpp"
#include "core/Runtime/ZunoActionContext.hpp"
#include "platform/foundation/Date.hpp"

namespace zuno {

// A recorded failure of a runtime operation. Equality leaves out occurredAt.
struct ZunoRuntimeFailure {
    ZunoActionContext context;
    ZunoError error;
    bool retryable = false;
    Date occurredAt = Date::now();

    ZunoRuntimeFailure(ZunoActionContext context, ZunoError error, bool retryable, Date occurredAt = Date::now())
        : context(std::move(context)), error(std::move(error)), retryable(retryable), occurredAt(occurredAt) {}

    bool operator==(const ZunoRuntimeFailure& o) const {
        return context == o.context && error == o.error && retryable == o.retryable;
    }

    // The server's kind text for a server error; otherwise the error's case and values.
    std::string kind() const;
    // kind, then " context=" and the set context fields as key=value sorted by key.
    std::string message() const;
};

// A lifecycle or change event of the runtime.
struct ZunoRuntimeEvent {
    struct ReadModelChanged {
        std::string name;
        bool operator==(const ReadModelChanged&) const = default;
    };
    struct Failure {
        ZunoRuntimeFailure failure;
        bool operator==(const Failure&) const = default;
    };
    struct Started {
        bool operator==(const Started&) const = default;
    };
    struct Stopped {
        bool operator==(const Stopped&) const = default;
    };
    std::variant<ReadModelChanged, Failure, Started, Stopped> value;

    static ZunoRuntimeEvent started() { return {Started{}}; }
    static ZunoRuntimeEvent stopped() { return {Stopped{}}; }
    bool operator==(const ZunoRuntimeEvent&) const = default;
};

} // namespace zuno

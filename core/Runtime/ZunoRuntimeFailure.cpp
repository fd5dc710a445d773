#include "core/Runtime/ZunoRuntimeFailure.hpp"

namespace zuno {

std::string ZunoRuntimeFailure::kind() const {
    if (const auto* s = error.as<ZunoError::Server>()) return s->kind;
    // The error's own description names its case and values (credentials left out).
    return error.what();
}

std::string ZunoRuntimeFailure::message() const {
    std::string joined;
    for (const auto& [key, value] : context.logFields()) {
        if (!joined.empty()) joined += ' ';
        joined += key + "=" + value;
    }
    if (joined.empty()) return kind();
    return kind() + " context=" + joined;
}

} // namespace zuno

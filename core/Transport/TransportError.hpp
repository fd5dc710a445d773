/*
 * Carries a transport failure as a variant of two cases, so a handler can test the case with is()
 * or compare whole errors instead of matching text. Equality looks at the case and its kind, not
 * at the message.
 */
#pragma once
#include <exception>
#include <string>
#include <variant>

#include "core/Transport/TransportKind.hpp"

namespace zuno {

// The older stack's transport failures. They carry no text beyond the case name.
class TransportError : public std::exception {
public:
    struct Unavailable {
        TransportKind kind;
        bool operator==(const Unavailable&) const = default;
    };
    struct NoReachableTransport {
        bool operator==(const NoReachableTransport&) const = default;
    };
    using Case = std::variant<Unavailable, NoReachableTransport>;

    TransportError(Case c);
    static TransportError unavailable(TransportKind kind) { return TransportError(Unavailable{kind}); }
    static TransportError noReachableTransport() { return TransportError(NoReachableTransport{}); }

    template <class C>
    bool is() const { return std::holds_alternative<C>(value); }

    const char* what() const noexcept override { return text_.c_str(); }
    bool operator==(const TransportError& o) const { return value == o.value; }

    Case value;

private:
    // Filled by the constructor and kept as a member because what() hands out a pointer into it,
    // which must stay valid after the call returns.
    std::string text_;
};

} // namespace zuno

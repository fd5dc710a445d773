/*
 * Carries the reason for a refused envelope as one of four small value types in a variant,
 * together with a ready-made text. The static makers build the cases, and a catcher asks as() for
 * the one it handles. ObjectUpdatePipeline::applyGroup does so to carry on after a stale position
 * and stop at the other three.
 */
#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <variant>

namespace zuno {

// Why the pipeline refused an envelope; shaped for the client's recovery (schema refresh for
// the first two, diff fetch for a gap).
class ObjectUpdatePipelineError : public std::exception {
public:
    struct UnknownDomain {
        std::uint32_t domainID = 0;
        bool operator==(const UnknownDomain&) const = default;
    };
    struct UnknownType {
        std::uint64_t typeID = 0;
        bool operator==(const UnknownType&) const = default;
    };
    // The incoming position is at or below the current one; equal values mean that the last
    // accepted position came again.
    struct StalePosition {
        std::uint64_t current = 0;
        std::uint64_t incoming = 0;
        bool operator==(const StalePosition&) const = default;
    };
    // The positions from expected up to incoming - 1 have not arrived: expected 6 and incoming 9
    // leave out 6, 7 and 8.
    struct GapDetected {
        std::uint64_t expected = 0;
        std::uint64_t incoming = 0;
        bool operator==(const GapDetected&) const = default;
    };
    using Case = std::variant<UnknownDomain, UnknownType, StalePosition, GapDetected>;

    explicit ObjectUpdatePipelineError(Case c);
    static ObjectUpdatePipelineError unknownDomain(std::uint32_t d) { return ObjectUpdatePipelineError(UnknownDomain{d}); }
    static ObjectUpdatePipelineError unknownType(std::uint64_t t) { return ObjectUpdatePipelineError(UnknownType{t}); }
    static ObjectUpdatePipelineError stalePosition(std::uint64_t current, std::uint64_t incoming) {
        return ObjectUpdatePipelineError(StalePosition{current, incoming});
    }
    static ObjectUpdatePipelineError gapDetected(std::uint64_t expected, std::uint64_t incoming) {
        return ObjectUpdatePipelineError(GapDetected{expected, incoming});
    }

    // Null when the error is another case; otherwise the pointer is valid only as long as this
    // error object.
    template <class C>
    const C* as() const { return std::get_if<C>(&value); }

    // The case name with its values, e.g. "gapDetected(expected: 6, incoming: 9)".
    const char* what() const noexcept override { return description_.c_str(); }
    bool operator==(const ObjectUpdatePipelineError& o) const { return value == o.value; }

    // The text is made from this once, so a later change here does not reach what().
    Case value;

private:
    std::string description_;
};

} // namespace zuno

#pragma once
#include <cstdint>
#include <string>

namespace zuno {

// A well-known object type id with its schema name.
struct GeneratedType {
    std::uint64_t typeID = 0;
    std::string name;

    bool operator==(const GeneratedType&) const = default;
};

// The type ids the code recognises without consulting a schema. Each is created once, on first
// use (thread-safe), and never changes.
struct GeneratedTypes {
    GeneratedTypes() = delete;

    static const GeneratedType& user();
    static const GeneratedType& message();
    static const GeneratedType& conversation();
    static const GeneratedType& group();
    static const GeneratedType& conversationSummary();
    static const GeneratedType& conversationEvent();
    static const GeneratedType& moment();
    static const GeneratedType& video();
};

} // namespace zuno

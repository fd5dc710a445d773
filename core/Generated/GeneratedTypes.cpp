/*
 * Keeps each known type id and its name in a function-local static and hands out a reference to
 * it. Creation on first call makes the values usable from the initialisers of other globals,
 * whatever order those run in, and callers may hold the reference without copying.
 */
#include "core/Generated/GeneratedTypes.hpp"

namespace zuno {

const GeneratedType& GeneratedTypes::user() {
    static const GeneratedType value{10, "User"};
    return value;
}

// LegacyZunoClient compares the typeID of pushed creations with this one, so a changed number here
// would make it ignore pushed messages.
const GeneratedType& GeneratedTypes::message() {
    static const GeneratedType value{20, "Message"};
    return value;
}

const GeneratedType& GeneratedTypes::conversation() {
    static const GeneratedType value{21, "Conversation"};
    return value;
}

const GeneratedType& GeneratedTypes::group() {
    static const GeneratedType value{22, "Group"};
    return value;
}

const GeneratedType& GeneratedTypes::conversationSummary() {
    static const GeneratedType value{23, "ConversationSummary"};
    return value;
}

const GeneratedType& GeneratedTypes::conversationEvent() {
    static const GeneratedType value{24, "ConversationEvent"};
    return value;
}

const GeneratedType& GeneratedTypes::moment() {
    static const GeneratedType value{30, "Moment"};
    return value;
}

const GeneratedType& GeneratedTypes::video() {
    static const GeneratedType value{40, "Video"};
    return value;
}

} // namespace zuno

#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace zuno {

// What a runtime operation was doing. A zero number or an empty text means "not set".
struct ZunoActionContext {
    std::string route;
    std::string action;
    std::int64_t conversationID = 0;
    std::int64_t messageID = 0;
    std::int64_t mediaFileID = 0;
    std::int64_t momentID = 0;
    std::string clientRequestID;
    std::uint32_t domainID = 0;
    std::uint64_t streamID = 0;
    std::uint64_t position = 0;

    bool operator==(const ZunoActionContext&) const = default;

    // The set fields by name, numbers in decimal.
    std::map<std::string, std::string> logFields() const;
};

} // namespace zuno

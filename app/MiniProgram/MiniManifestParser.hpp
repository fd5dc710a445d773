#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/MiniProgram/MiniProgramModels.hpp"

namespace zuno {

// The manifest decoder's own error: what went wrong and at which key ("permissions[1].scope").
// Its text names the key and never quotes the document.
class ManifestDecodingError : public std::runtime_error {
public:
    enum class Kind {
        dataCorrupted, // not JSON, or the top level is not an object
        keyNotFound,
        valueNotFound, // the key holds null
        typeMismatch,
    };

    ManifestDecodingError(Kind kind, std::string codingPath);

    Kind kind;
    std::string codingPath; // empty for the document itself
};

// Decodes a manifest document: one JSON object with the eight required keys, nested members
// required as well, every scalar a string. Keys are decoded in document-format order and the
// first missing, null or mistyped one throws ManifestDecodingError naming it. Unknown keys are
// ignored. `manifestURL` is the caller's, never the document's.
IOSMiniManifest parseMiniManifest(std::string_view json, const URL& manifestURL);

} // namespace zuno

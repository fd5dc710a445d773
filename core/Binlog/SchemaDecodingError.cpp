/*
 * Builds the readable text of a schema error from its case, place and optional detail.
 */
#include "core/Binlog/SchemaDecodingError.hpp"

namespace zuno {

namespace {
const char* caseName(SchemaDecodingError::Case c) {
    switch (c) {
    case SchemaDecodingError::Case::dataCorrupted: return "dataCorrupted";
    case SchemaDecodingError::Case::keyNotFound: return "keyNotFound";
    case SchemaDecodingError::Case::valueNotFound: return "valueNotFound";
    case SchemaDecodingError::Case::typeMismatch: return "typeMismatch";
    }
    // The switch covers the four cases; this line answers a value outside them.
    return "";
}
} // namespace

SchemaDecodingError::SchemaDecodingError(Case c, std::string path, std::string detail)
    : case_(c), path_(std::move(path)) {
    // Uses path_ because path has been moved from. An empty path with detail "not JSON" gives
    // "dataCorrupted at top level: not JSON".
    text_ = std::string(caseName(c)) + " at " + (path_.empty() ? std::string("top level") : path_);
    if (!detail.empty()) text_ += ": " + detail;
}

} // namespace zuno

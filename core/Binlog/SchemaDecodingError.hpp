#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace zuno {

// Why a schema document did not decode: not JSON or a number out of range (dataCorrupted),
// a required key missing (keyNotFound), null where a value is required (valueNotFound), or a
// value of the wrong JSON type (typeMismatch). `path` names where, e.g. "types[0].fields[1].field_id".
class SchemaDecodingError : public std::exception {
public:
    enum class Case : std::uint8_t { dataCorrupted, keyNotFound, valueNotFound, typeMismatch };

    SchemaDecodingError(Case c, std::string path, std::string detail);

    Case errorCase() const noexcept { return case_; }
    const std::string& path() const noexcept { return path_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    Case case_;
    std::string path_;
    std::string text_;
};

} // namespace zuno

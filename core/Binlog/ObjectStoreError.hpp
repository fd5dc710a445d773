#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace zuno {

// A store's error for a type the registry does not know. The pipeline rejects such batches
// before they reach a store, so no store raises it today.
class ObjectStoreError : public std::exception {
public:
    enum class Case : std::uint8_t { unknownType };

    static ObjectStoreError unknownType(std::uint64_t typeID) { return ObjectStoreError(typeID); }

    Case errorCase() const noexcept { return Case::unknownType; }
    std::uint64_t typeID() const noexcept { return typeID_; }
    const char* what() const noexcept override { return text_.c_str(); }
    bool operator==(const ObjectStoreError& other) const noexcept { return typeID_ == other.typeID_; }

private:
    explicit ObjectStoreError(std::uint64_t typeID)
        : typeID_(typeID), text_("unknownType(" + std::to_string(typeID) + ")") {}

    std::uint64_t typeID_;
    std::string text_;
};

} // namespace zuno

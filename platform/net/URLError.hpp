#pragma once
#include <exception>

namespace zuno {

// A fetched resource that could not be used: the platform's URL loading error codes that the
// system reports. Carries no address and no content.
class URLError : public std::exception {
public:
    enum class Code { cannotDecodeContentData };

    explicit URLError(Code code) : code_(code) {}
    Code code() const noexcept { return code_; }
    const char* what() const noexcept override {
        switch (code_) {
        case Code::cannotDecodeContentData: return "URLError.cannotDecodeContentData";
        }
        return "URLError";
    }
    friend bool operator==(const URLError& a, const URLError& b) { return a.code_ == b.code_; }

private:
    Code code_;
};

} // namespace zuno

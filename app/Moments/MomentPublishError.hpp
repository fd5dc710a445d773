#pragma once
#include <exception>
#include <string>
#include <variant>

namespace zuno::moments {

// The failure of a publish's media steps. `message` is the text the compose screen shows; the
// descriptions the cases carry are shown ones, without paths, tokens or server replies.
class MomentPublishError : public std::exception {
public:
    struct MediaSourceUnavailable {
        std::string description;
        bool operator==(const MediaSourceUnavailable&) const = default;
    };
    struct MediaUploadFailed {
        std::string description;
        bool operator==(const MediaUploadFailed&) const = default;
    };
    struct MediaUploaderUnavailable {
        bool operator==(const MediaUploaderUnavailable&) const = default;
    };
    struct InvalidUploadResult {
        bool operator==(const InvalidUploadResult&) const = default;
    };
    using Case = std::variant<MediaSourceUnavailable, MediaUploadFailed, MediaUploaderUnavailable, InvalidUploadResult>;

    MomentPublishError(Case c);
    static MomentPublishError mediaSourceUnavailable(std::string d) { return {MediaSourceUnavailable{std::move(d)}}; }
    static MomentPublishError mediaUploadFailed(std::string d) { return {MediaUploadFailed{std::move(d)}}; }
    static MomentPublishError mediaUploaderUnavailable() { return {MediaUploaderUnavailable{}}; }
    static MomentPublishError invalidUploadResult() { return {InvalidUploadResult{}}; }

    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    bool operator==(const MomentPublishError& o) const { return value == o.value; }

    Case value;

private:
    std::string message_;
};

} // namespace zuno::moments

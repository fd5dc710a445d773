/*
 * Models a download's stage as a variant, so a payload such as a fraction, path or reason exists
 * only in the case it belongs to. States are built through the static factories and queried with
 * is<>() or std::visit on the value. The type itself enforces no order between cases; whoever
 * stores the state decides the transitions.
 */
#pragma once
#include <filesystem>
#include <string>
#include <variant>

namespace zuno {

// Where one download task stands. Equal when the case and its payload are equal.
struct MediaDownloadState {
    struct Queued {
        bool operator==(const Queued&) const = default;
    };
    struct ResolvingURL {
        bool operator==(const ResolvingURL&) const = default;
    };
    struct FetchingKey {
        bool operator==(const FetchingKey&) const = default;
    };
    struct Downloading {
        double progress = 0; // 0.0 ... 1.0
        bool operator==(const Downloading&) const = default;
    };
    struct Decrypting {
        bool operator==(const Decrypting&) const = default;
    };
    struct Ready {
        std::filesystem::path url; // the decrypted file in the cache directory
        bool operator==(const Ready&) const = default;
    };
    struct FailedRetryable {
        std::string reason;
        bool operator==(const FailedRetryable&) const = default;
    };
    struct FailedForbidden {
        bool operator==(const FailedForbidden&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    using Case = std::variant<Queued, ResolvingURL, FetchingKey, Downloading, Decrypting, Ready, FailedRetryable,
                              FailedForbidden, Cancelled>;

    // A default-constructed state is queued, so a new task needs no explicit state.
    Case value = Queued{};

    MediaDownloadState() = default;
    // The factories pass a single payload struct here, and the variant picks the alternative of
    // that type.
    MediaDownloadState(Case c) : value(std::move(c)) {}
    static MediaDownloadState queued() { return MediaDownloadState(Queued{}); }
    static MediaDownloadState resolvingURL() { return MediaDownloadState(ResolvingURL{}); }
    static MediaDownloadState fetchingKey() { return MediaDownloadState(FetchingKey{}); }
    // The fraction is stored as given, without clamping.
    static MediaDownloadState downloading(double progress) { return MediaDownloadState(Downloading{progress}); }
    static MediaDownloadState decrypting() { return MediaDownloadState(Decrypting{}); }
    static MediaDownloadState ready(std::filesystem::path url) { return MediaDownloadState(Ready{std::move(url)}); }
    static MediaDownloadState failedRetryable(std::string reason) { return MediaDownloadState(FailedRetryable{std::move(reason)}); }
    static MediaDownloadState failedForbidden() { return MediaDownloadState(FailedForbidden{}); }
    static MediaDownloadState cancelled() { return MediaDownloadState(Cancelled{}); }

    // Tests the case and ignores the payload, whereas == compares both: downloading(0.2) and
    // downloading(0.7) both satisfy is<Downloading>() but are not equal. C must be one of the
    // alternatives, or the call does not compile.
    template <class C>
    bool is() const { return std::holds_alternative<C>(value); }

    // The case name with its payload, e.g. "downloading(0.5)"; for test output and debugging.
    std::string description() const;

    bool operator==(const MediaDownloadState&) const = default;
};

} // namespace zuno

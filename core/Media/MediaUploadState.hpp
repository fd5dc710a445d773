/*
 * Models the progress of an upload as a value holding exactly one case, with data only in the
 * cases that need it. The static functions build the states, the upload code passes them to
 * listeners, and a listener tests the case with is() or reads the variant directly. States are
 * plain values that can be copied, kept and compared.
 */
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace zuno {

// Where one upload stands, as reported to its listeners: the steps of a successful upload in
// order, then the failure cases.
struct MediaUploadState {
    struct Picked {
        bool operator==(const Picked&) const = default;
    };
    struct Hashing {
        bool operator==(const Hashing&) const = default;
    };
    struct CheckingInstantUpload {
        bool operator==(const CheckingInstantUpload&) const = default;
    };
    struct Presigning {
        bool operator==(const Presigning&) const = default;
    };
    struct Uploading {
        double progress = 0; // 0.0 to 1.0
        bool operator==(const Uploading&) const = default;
    };
    struct Confirming {
        bool operator==(const Confirming&) const = default;
    };
    // Can be a step on the way to ready or the state a successful upload ends with.
    struct Processing {
        bool operator==(const Processing&) const = default;
    };
    // May follow checkingInstantUpload directly, when the server needs no upload of the body.
    struct Ready {
        std::int64_t mediaFileID = 0;
        bool operator==(const Ready&) const = default;
    };
    struct FailedRetryable {
        std::string reason;
        bool operator==(const FailedRetryable&) const = default;
    };
    // Means that trying again will not help, as with a malformed or refused payload.
    struct FailedPermanent {
        std::string reason;
        bool operator==(const FailedPermanent&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    using Case = std::variant<Picked, Hashing, CheckingInstantUpload, Presigning, Uploading, Confirming, Processing,
                              Ready, FailedRetryable, FailedPermanent, Cancelled>;

    // A default-built state is Picked, the variant's first alternative, so reordering the list
    // changes that default.
    Case value;

    static MediaUploadState picked() { return {Picked{}}; }
    static MediaUploadState hashing() { return {Hashing{}}; }
    static MediaUploadState checkingInstantUpload() { return {CheckingInstantUpload{}}; }
    static MediaUploadState presigning() { return {Presigning{}}; }
    static MediaUploadState uploading(double progress) { return {Uploading{progress}}; }
    static MediaUploadState confirming() { return {Confirming{}}; }
    static MediaUploadState processing() { return {Processing{}}; }
    static MediaUploadState ready(std::int64_t mediaFileID) { return {Ready{mediaFileID}}; }
    static MediaUploadState failedRetryable(std::string reason) { return {FailedRetryable{std::move(reason)}}; }
    static MediaUploadState failedPermanent(std::string reason) { return {FailedPermanent{std::move(reason)}}; }
    static MediaUploadState cancelled() { return {Cancelled{}}; }

    // C must be one of the alternatives listed in Case; another type fails to compile.
    template <class C>
    bool is() const { return std::holds_alternative<C>(value); }

    // The case name with its value, e.g. "uploading(0.5)" or "ready(42)".
    std::string description() const;

    // Equal means the same case with the same data: uploading(0.5) differs from uploading(0.6),
    // while two cancelled states are equal.
    bool operator==(const MediaUploadState&) const = default;
};

using MediaUploadStateListener = std::function<void(const MediaUploadState&)>;

} // namespace zuno

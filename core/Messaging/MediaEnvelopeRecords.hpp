#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Bytes.hpp"

// The JSON records that carry a media file key sealed for its readers. Writers emit compact JSON
// without absent optionals; readers need the required keys with the right JSON types, ignore
// unknown keys and take null for an absent optional. Version and algorithm are not checked.
// Every decode returns nothing for text that does not read as the record.
namespace zuno {

struct SealedMediaKeyWrapperV1 {
    std::int64_t version = 1;
    std::string algorithm = "X25519-HKDF-SHA256-AES-GCM";
    std::string keyID;
    std::string sealedKey; // Base64 of the 92-byte sealed key
    bool operator==(const SealedMediaKeyWrapperV1&) const = default;

    Bytes encode() const;
    static std::optional<SealedMediaKeyWrapperV1> decode(ByteView json);
};

struct EncryptedMediaHeaderV1 {
    std::int64_t version = 1;
    std::string algorithm = "AES-256-GCM-CHUNKED";
    std::string bodyNonce; // Base64 of the 8-byte nonce prefix
    SealedMediaKeyWrapperV1 ownerWrapper;
    bool operator==(const EncryptedMediaHeaderV1&) const = default;

    Bytes encode() const;
    static std::optional<EncryptedMediaHeaderV1> decode(ByteView json);
};

// The reading view of an encrypted header: only the owner's wrapper.
struct OwnerMediaHeaderV1 {
    SealedMediaKeyWrapperV1 ownerWrapper;
    bool operator==(const OwnerMediaHeaderV1&) const = default;

    static std::optional<OwnerMediaHeaderV1> decode(ByteView json);
};

struct MomentEnvelopeV1 {
    std::int64_t version = 1;
    std::string algorithm = "AES-256-GCM-CHUNKED";
    std::string bodyNonce;
    std::optional<std::string> purpose;
    std::optional<std::string> accessKey; // Base64 of the plain file key; never written here
    std::optional<SealedMediaKeyWrapperV1> momentWrapper;
    bool operator==(const MomentEnvelopeV1&) const = default;

    Bytes encode() const;
    static std::optional<MomentEnvelopeV1> decode(ByteView json);
};

struct ProcessorEnvelopeV1 {
    std::int64_t version = 1;
    std::string purpose = "server-side-variant-processing";
    SealedMediaKeyWrapperV1 processorWrapper;
    bool operator==(const ProcessorEnvelopeV1&) const = default;

    Bytes encode() const;
    static std::optional<ProcessorEnvelopeV1> decode(ByteView json);
};

} // namespace zuno

/*
 * Turns media key envelopes into JSON bytes and back. Each decoder hands readRecord a small reader
 * built from the helpers below; a missing or mistyped required key is thrown as ReadFailure and
 * comes out as an empty optional. Encoders fill an ordered object, so the output keeps the order
 * of the assignments. Version, algorithm and purpose values are carried as they are, and judging
 * them is left to the caller.
 */
#include "core/Messaging/MediaEnvelopeRecords.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace zuno {

namespace {

using Json = nlohmann::ordered_json;

// Thrown inside this file only, for a required key that is missing or of the wrong type.
struct ReadFailure {};

// Malformed text gives a discarded value instead of an exception. Valid JSON that is not an
// object, such as an array or a bare number, is refused too.
std::optional<Json> parseObject(ByteView text) {
    Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

// An explicit null counts as an absent key. The pointer refers into the object and is valid only
// while that object lives.
const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

const Json& required(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) throw ReadFailure{};
    return *v;
}

// An integer, or a floating number with no fraction that fits 64 bits.
std::int64_t readInteger(const Json& v) {
    // is_number_integer() is also true for unsigned values, hence the second test. The parser
    // stores non-negative literals as unsigned, so -5 is read here and 5 in the next branch.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) throw ReadFailure{};
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The bounds are -2^63, which fits, and 2^63, which is one past the largest int64 and
        // would make the cast undefined. So 3.0 reads as 3, while 3.5 fails. Integer literals too
        // big for 64 bits are parsed as floating numbers and are refused here by range.
        if (!std::isfinite(d) || std::trunc(d) != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
            throw ReadFailure{};
        return static_cast<std::int64_t>(d);
    }
    throw ReadFailure{};
}

std::string readString(const Json& v) {
    // Checked first because get() on another type throws the library's own exception, which
    // readRecord does not catch.
    if (!v.is_string()) throw ReadFailure{};
    return v.get<std::string>();
}

// Only an absent or null key gives none; a present value that is not a string still fails the
// whole record.
std::optional<std::string> optionalString(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return std::nullopt;
    return readString(*v);
}

Json wrapperJson(const SealedMediaKeyWrapperV1& w) {
    Json j = Json::object();
    j["version"] = w.version;
    j["algorithm"] = w.algorithm;
    j["keyID"] = w.keyID;
    j["sealedKey"] = w.sealedKey;
    return j;
}

SealedMediaKeyWrapperV1 readWrapper(const Json& v) {
    if (!v.is_object()) throw ReadFailure{};
    SealedMediaKeyWrapperV1 w;
    w.version = readInteger(required(v, "version"));
    w.algorithm = readString(required(v, "algorithm"));
    w.keyID = readString(required(v, "keyID"));
    w.sealedKey = readString(required(v, "sealedKey"));
    return w;
}

// Writes compact JSON. Invalid UTF-8 is replaced by U+FFFD, so a string holding it does not come
// back unchanged from decoding.
Bytes toBytes(const Json& j) {
    // Key ids come from the server; never let odd bytes make encoding throw.
    const std::string text = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    return Bytes(text.begin(), text.end());
}

// The parsed object lives only for this call, so the reader must return a value that owns its
// data. Exceptions other than ReadFailure pass through.
template <class F>
auto readRecord(ByteView json, F&& read) -> std::optional<decltype(read(std::declval<const Json&>()))> {
    const std::optional<Json> object = parseObject(json);
    if (!object) return std::nullopt;
    try {
        return read(*object);
    } catch (const ReadFailure&) {
        return std::nullopt;
    }
}

} // namespace

Bytes SealedMediaKeyWrapperV1::encode() const { return toBytes(wrapperJson(*this)); }

std::optional<SealedMediaKeyWrapperV1> SealedMediaKeyWrapperV1::decode(ByteView json) {
    return readRecord(json, [](const Json& j) { return readWrapper(j); });
}

Bytes EncryptedMediaHeaderV1::encode() const {
    Json j = Json::object();
    j["version"] = version;
    j["algorithm"] = algorithm;
    j["bodyNonce"] = bodyNonce;
    j["ownerWrapper"] = wrapperJson(ownerWrapper);
    return toBytes(j);
}

std::optional<EncryptedMediaHeaderV1> EncryptedMediaHeaderV1::decode(ByteView json) {
    return readRecord(json, [](const Json& j) {
        EncryptedMediaHeaderV1 h;
        h.version = readInteger(required(j, "version"));
        h.algorithm = readString(required(j, "algorithm"));
        h.bodyNonce = readString(required(j, "bodyNonce"));
        h.ownerWrapper = readWrapper(required(j, "ownerWrapper"));
        return h;
    });
}

// Looks at the one key alone, so the bytes of a full EncryptedMediaHeaderV1 decode here too, even
// if their other fields are missing or malformed.
std::optional<OwnerMediaHeaderV1> OwnerMediaHeaderV1::decode(ByteView json) {
    return readRecord(json, [](const Json& j) { return OwnerMediaHeaderV1{readWrapper(required(j, "ownerWrapper"))}; });
}

Bytes MomentEnvelopeV1::encode() const {
    Json j = Json::object();
    j["version"] = version;
    j["algorithm"] = algorithm;
    j["bodyNonce"] = bodyNonce;
    // Unset optional fields are left out rather than written as null; decode reads both forms as
    // unset.
    if (purpose) j["purpose"] = *purpose;
    if (accessKey) j["accessKey"] = *accessKey;
    if (momentWrapper) j["momentWrapper"] = wrapperJson(*momentWrapper);
    return toBytes(j);
}

std::optional<MomentEnvelopeV1> MomentEnvelopeV1::decode(ByteView json) {
    return readRecord(json, [](const Json& j) {
        MomentEnvelopeV1 e;
        e.version = readInteger(required(j, "version"));
        e.algorithm = readString(required(j, "algorithm"));
        e.bodyNonce = readString(required(j, "bodyNonce"));
        e.purpose = optionalString(j, "purpose");
        e.accessKey = optionalString(j, "accessKey");
        // Optional as a whole, but not in part: a wrapper that is present and lacks, say, keyID
        // rejects the entire envelope.
        if (const Json* w = member(j, "momentWrapper")) e.momentWrapper = readWrapper(*w);
        return e;
    });
}

Bytes ProcessorEnvelopeV1::encode() const {
    Json j = Json::object();
    j["version"] = version;
    j["purpose"] = purpose;
    j["processorWrapper"] = wrapperJson(processorWrapper);
    return toBytes(j);
}

// Purpose is required here, unlike in MomentEnvelopeV1, so an envelope without it gives none.
std::optional<ProcessorEnvelopeV1> ProcessorEnvelopeV1::decode(ByteView json) {
    return readRecord(json, [](const Json& j) {
        ProcessorEnvelopeV1 e;
        e.version = readInteger(required(j, "version"));
        e.purpose = readString(required(j, "purpose"));
        e.processorWrapper = readWrapper(required(j, "processorWrapper"));
        return e;
    });
}

} // namespace zuno

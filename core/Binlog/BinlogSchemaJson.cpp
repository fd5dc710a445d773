/*
 * Turns a JSON schema document into the plain schema structs, strict about types and ranges. Each
 * record decoder checks that it was given an object, pulls its members through the required and
 * optional helpers, and hands nested arrays to listValue, which runs the element's decoder on each
 * entry. A path string travels down with the values, so a SchemaDecodingError can name the exact
 * spot, such as types[0].fields[2].field_id. The public record decoders start with an empty path.
 * decodeServerSchema parses the bytes, tries the object form and then falls back to a bare list of
 * types.
 */
#include "core/Binlog/BinlogSchemaJson.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/SchemaDecodingError.hpp"

namespace zuno::schema_json {

namespace {

using nlohmann::json;
using Err = SchemaDecodingError;

// The root's path is empty, so a top-level key stands alone: types rather than .types.
std::string join(const std::string& path, const char* key) { return path.empty() ? key : path + "." + key; }
std::string index(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

const char* jsonTypeName(const json& v) { return v.type_name(); }

// Called first in each record decoder, so a number or a list in place of a record is reported as a
// type mismatch and not as a missing key.
void requireObject(const json& v, const std::string& path) {
    if (!v.is_object()) throw Err(Err::Case::typeMismatch, path, std::string("expected an object, found ") + jsonTypeName(v));
}

// A required key: missing -> keyNotFound, null -> valueNotFound.
const json& required(const json& object, const char* key, const std::string& path) {
    const auto it = object.find(key);
    if (it == object.end()) throw Err(Err::Case::keyNotFound, join(path, key), std::string("no key \"") + key + "\"");
    if (it->is_null()) throw Err(Err::Case::valueNotFound, join(path, key), "null where a value is required");
    // The reference points into the caller's document, so it holds only while that document lives
    // unchanged.
    return *it;
}

// An optional key: missing or null -> nullptr.
const json* optional(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Accepts a whole number within 0 to max, however the library stores it; the narrowing casts in
// the callers rely on that range. With max 255, both 255 and 255.0 pass, 256 and 1.5 are
// dataCorrupted, and the string "7" is a typeMismatch.
std::uint64_t unsignedValue(const json& v, std::uint64_t max, const std::string& path) {
    // Has to come before the signed test: is_number_integer is also true for unsigned values, and
    // reading one above INT64_MAX as int64_t would turn it negative.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > max) throw Err(Err::Case::dataCorrupted, path, "number " + std::to_string(u) + " does not fit");
        return u;
    }
    if (v.is_number_integer()) {
        // Parsed documents hold non-negative integers as unsigned; values built in code may not.
        const auto i = v.get<std::int64_t>();
        // The sign is tested first because the cast would turn -1 into 2^64 - 1, which passes when
        // max is UINT64_MAX.
        if (i < 0 || static_cast<std::uint64_t>(i) > max) {
            throw Err(Err::Case::dataCorrupted, path, "number " + std::to_string(i) + " does not fit");
        }
        return static_cast<std::uint64_t>(i);
    }
    if (v.is_number_float()) {
        // UINT64_MAX has no exact double: it rounds to 2^64 and adding 1 leaves it there, so the
        // strict comparison refuses 2^64 itself and the cast below stays defined. For max 65535
        // the test is simply d < 65536.
        const double d = v.get<double>();
        // An integral value written as 3.0 or 3e0 is taken; fractions and out-of-range values are not.
        if (std::isfinite(d) && d >= 0 && std::floor(d) == d && d < static_cast<double>(max) + 1.0 &&
            d < 18446744073709551616.0) {
            return static_cast<std::uint64_t>(d);
        }
        throw Err(Err::Case::dataCorrupted, path, "number " + v.dump() + " does not fit");
    }
    throw Err(Err::Case::typeMismatch, path, std::string("expected a number, found ") + jsonTypeName(v));
}

std::int32_t int32Value(const json& v, const std::string& path) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT32_MAX)) throw Err(Err::Case::dataCorrupted, path, "number " + std::to_string(u) + " does not fit");
        return static_cast<std::int32_t>(u);
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i < INT32_MIN || i > INT32_MAX) throw Err(Err::Case::dataCorrupted, path, "number " + std::to_string(i) + " does not fit");
        return static_cast<std::int32_t>(i);
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && std::floor(d) == d && d >= INT32_MIN && d <= INT32_MAX) return static_cast<std::int32_t>(d);
        throw Err(Err::Case::dataCorrupted, path, "number " + v.dump() + " does not fit");
    }
    throw Err(Err::Case::typeMismatch, path, std::string("expected a number, found ") + jsonTypeName(v));
}

std::string stringValue(const json& v, const std::string& path) {
    if (!v.is_string()) throw Err(Err::Case::typeMismatch, path, std::string("expected a string, found ") + jsonTypeName(v));
    return v.get<std::string>();
}

bool boolValue(const json& v, const std::string& path) {
    if (!v.is_boolean()) throw Err(Err::Case::typeMismatch, path, std::string("expected true or false, found ") + jsonTypeName(v));
    return v.get<bool>();
}

const json& arrayValue(const json& v, const std::string& path) {
    if (!v.is_array()) throw Err(Err::Case::typeMismatch, path, std::string("expected an array, found ") + jsonTypeName(v));
    return v;
}

// decodeElement takes the element and its path. The first element that fails throws out of the
// loop, so a partly filled list is never returned.
template <typename T, typename F>
std::vector<T> listValue(const json& v, const std::string& path, F decodeElement) {
    const json& array = arrayValue(v, path);
    std::vector<T> out;
    out.reserve(array.size());  // elements already parsed, so this is bounded by the input
    for (std::size_t i = 0; i < array.size(); ++i) out.push_back(decodeElement(array[i], index(path, i)));
    return out;
}

// Required members, their errors naming the member's path.
std::string requiredString(const json& object, const char* key, const std::string& path) {
    return stringValue(required(object, key, path), join(path, key));
}

std::uint64_t requiredUnsigned(const json& object, const char* key, std::uint64_t max, const std::string& path) {
    return unsignedValue(required(object, key, path), max, join(path, key));
}

template <typename T, typename F>
std::vector<T> requiredList(const json& object, const char* key, const std::string& path, F decodeElement) {
    return listValue<T>(required(object, key, path), join(path, key), decodeElement);
}

FieldDescriptor field(const json& v, const std::string& path) {
    requireObject(v, path);
    FieldDescriptor f;
    // The type code is read first but translated only after the id and the name. A field_type of
    // 300 fails here at once as over 255, while 9 fits a byte and is refused only further down, so
    // a missing field_name is reported before it.
    const auto code = requiredUnsigned(v, "field_type", UINT8_MAX, path);
    f.fieldID = static_cast<std::uint16_t>(requiredUnsigned(v, "field_id", UINT16_MAX, path));
    f.fieldName = requiredString(v, "field_name", path);
    f.fieldType = fieldTypeFromServerCode(static_cast<std::uint8_t>(code));
    // Both flags stay false when absent or null, but a value such as 1 or "true" is a
    // typeMismatch.
    if (const json* pk = optional(v, "primary_key")) f.primaryKey = boolValue(*pk, join(path, "primary_key"));
    if (const json* ig = optional(v, "ignore")) f.ignored = boolValue(*ig, join(path, "ignore"));
    return f;
}

TypeDescriptor type(const json& v, const std::string& path) {
    requireObject(v, path);
    TypeDescriptor t;
    t.typeID = requiredUnsigned(v, "type_id", UINT64_MAX, path);
    t.typeName = requiredString(v, "type_name", path);
    t.fields = requiredList<FieldDescriptor>(v, "fields", path, field);
    return t;
}

EnumValueDescriptor enumValue(const json& v, const std::string& path) {
    requireObject(v, path);
    EnumValueDescriptor e;
    e.value = int32Value(required(v, "value", path), join(path, "value"));
    e.name = requiredString(v, "name", path);
    return e;
}

EnumDescriptor enumDescriptor(const json& v, const std::string& path) {
    requireObject(v, path);
    EnumDescriptor e;
    e.enumID = static_cast<std::uint32_t>(requiredUnsigned(v, "enum_id", UINT32_MAX, path));
    e.enumName = requiredString(v, "enum_name", path);
    e.values = requiredList<EnumValueDescriptor>(v, "values", path, enumValue);
    return e;
}

// Unlike field, this translates the code as soon as it is read, so a bad stream_id_type in a
// domain is reported before a missing position_name.
FieldType typeCode(const json& object, const char* key, const std::string& path) {
    const auto code = requiredUnsigned(object, key, UINT8_MAX, path);
    return fieldTypeFromServerCode(static_cast<std::uint8_t>(code));
}

UpdateDomainDescriptor domain(const json& v, const std::string& path) {
    requireObject(v, path);
    UpdateDomainDescriptor d;
    d.domainID = static_cast<std::uint32_t>(requiredUnsigned(v, "domain_id", UINT32_MAX, path));
    d.domainName = requiredString(v, "domain_name", path);
    d.streamIDName = requiredString(v, "stream_id_name", path);
    d.streamIDType = typeCode(v, "stream_id_type", path);
    d.positionName = requiredString(v, "position_name", path);
    d.positionType = typeCode(v, "position_type", path);
    d.replayMode = requiredString(v, "replay_mode", path);
    d.snapshotRoute = requiredString(v, "snapshot_route", path);
    d.diffRoute = requiredString(v, "diff_route", path);
    return d;
}

BinlogSchema schema(const json& v, const std::string& path) {
    requireObject(v, path);
    BinlogSchema s;
    s.schemaVersion = requiredUnsigned(v, "schema_version", UINT64_MAX, path);
    s.types = requiredList<TypeDescriptor>(v, "types", path, type);
    // Both lists may be left out, which leaves them empty; a value that is present but no array
    // still fails the whole schema.
    if (const json* e = optional(v, "enums")) s.enums = listValue<EnumDescriptor>(*e, join(path, "enums"), enumDescriptor);
    if (const json* d = optional(v, "update_domains")) {
        s.updateDomains = listValue<UpdateDomainDescriptor>(*d, join(path, "update_domains"), domain);
    }
    return s;
}

} // namespace

FieldDescriptor decodeFieldDescriptor(const json& value) { return field(value, ""); }
TypeDescriptor decodeTypeDescriptor(const json& value) { return type(value, ""); }
EnumValueDescriptor decodeEnumValueDescriptor(const json& value) { return enumValue(value, ""); }
EnumDescriptor decodeEnumDescriptor(const json& value) { return enumDescriptor(value, ""); }
UpdateDomainDescriptor decodeUpdateDomainDescriptor(const json& value) { return domain(value, ""); }
BinlogSchema decodeBinlogSchema(const json& value) { return schema(value, ""); }

} // namespace zuno::schema_json

namespace zuno {

BinlogSchema BinlogSchema::decodeServerSchema(ByteView document, const std::string& hash) {
    // Parsed once for both attempts; text that is no JSON fails for good, since neither form could
    // read it.
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(document.begin(), document.end());
    } catch (const nlohmann::json::exception& e) {
        throw SchemaDecodingError(SchemaDecodingError::Case::dataCorrupted, "", std::string("not valid JSON: ") + e.what());
    }
    // These two errors are swallowed so that the list form gets its turn; others pass through. A
    // flawed schema object therefore ends up reported as "expected an array, found object" with an
    // empty path, not with the fault found inside it.
    try {
        BinlogSchema s = schema_json::decodeBinlogSchema(parsed);
        s.schemaHash = hash;
        return s;
    } catch (const SchemaDecodingError&) {
    } catch (const BinlogError&) {
    }
    // The older form: a bare list of types. Its error is the one reported.
    BinlogSchema s;
    // In this form paths start at the list itself, as in [0].type_name.
    s.types = schema_json::listValue<TypeDescriptor>(parsed, "", schema_json::type);
    s.schemaHash = hash;
    return s;
}

} // namespace zuno

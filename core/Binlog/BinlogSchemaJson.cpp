#include "core/Binlog/BinlogSchemaJson.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/SchemaDecodingError.hpp"

namespace zuno::schema_json {

namespace {

using nlohmann::json;
using Err = SchemaDecodingError;

std::string join(const std::string& path, const char* key) { return path.empty() ? key : path + "." + key; }
std::string index(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

const char* jsonTypeName(const json& v) { return v.type_name(); }

void requireObject(const json& v, const std::string& path) {
    if (!v.is_object()) throw Err(Err::Case::typeMismatch, path, std::string("expected an object, found ") + jsonTypeName(v));
}

// A required key: missing -> keyNotFound, null -> valueNotFound.
const json& required(const json& object, const char* key, const std::string& path) {
    const auto it = object.find(key);
    if (it == object.end()) throw Err(Err::Case::keyNotFound, join(path, key), std::string("no key \"") + key + "\"");
    if (it->is_null()) throw Err(Err::Case::valueNotFound, join(path, key), "null where a value is required");
    return *it;
}

// An optional key: missing or null -> nullptr.
const json* optional(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

std::uint64_t unsignedValue(const json& v, std::uint64_t max, const std::string& path) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > max) throw Err(Err::Case::dataCorrupted, path, "number " + std::to_string(u) + " does not fit");
        return u;
    }
    if (v.is_number_integer()) {
        // Parsed documents hold non-negative integers as unsigned; values built in code may not.
        const auto i = v.get<std::int64_t>();
        if (i < 0 || static_cast<std::uint64_t>(i) > max) {
            throw Err(Err::Case::dataCorrupted, path, "number " + std::to_string(i) + " does not fit");
        }
        return static_cast<std::uint64_t>(i);
    }
    if (v.is_number_float()) {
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

template <typename T, typename F>
std::vector<T> listValue(const json& v, const std::string& path, F decodeElement) {
    const json& array = arrayValue(v, path);
    std::vector<T> out;
    out.reserve(array.size());  // elements already parsed, so this is bounded by the input
    for (std::size_t i = 0; i < array.size(); ++i) out.push_back(decodeElement(array[i], index(path, i)));
    return out;
}

FieldDescriptor field(const json& v, const std::string& path) {
    requireObject(v, path);
    FieldDescriptor f;
    const auto code = unsignedValue(required(v, "field_type", path), UINT8_MAX, join(path, "field_type"));
    f.fieldID = static_cast<std::uint16_t>(unsignedValue(required(v, "field_id", path), UINT16_MAX, join(path, "field_id")));
    f.fieldName = stringValue(required(v, "field_name", path), join(path, "field_name"));
    f.fieldType = fieldTypeFromServerCode(static_cast<std::uint8_t>(code));
    if (const json* pk = optional(v, "primary_key")) f.primaryKey = boolValue(*pk, join(path, "primary_key"));
    if (const json* ig = optional(v, "ignore")) f.ignored = boolValue(*ig, join(path, "ignore"));
    return f;
}

TypeDescriptor type(const json& v, const std::string& path) {
    requireObject(v, path);
    TypeDescriptor t;
    t.typeID = unsignedValue(required(v, "type_id", path), UINT64_MAX, join(path, "type_id"));
    t.typeName = stringValue(required(v, "type_name", path), join(path, "type_name"));
    t.fields = listValue<FieldDescriptor>(required(v, "fields", path), join(path, "fields"), field);
    return t;
}

EnumValueDescriptor enumValue(const json& v, const std::string& path) {
    requireObject(v, path);
    EnumValueDescriptor e;
    e.value = int32Value(required(v, "value", path), join(path, "value"));
    e.name = stringValue(required(v, "name", path), join(path, "name"));
    return e;
}

EnumDescriptor enumDescriptor(const json& v, const std::string& path) {
    requireObject(v, path);
    EnumDescriptor e;
    e.enumID = static_cast<std::uint32_t>(unsignedValue(required(v, "enum_id", path), UINT32_MAX, join(path, "enum_id")));
    e.enumName = stringValue(required(v, "enum_name", path), join(path, "enum_name"));
    e.values = listValue<EnumValueDescriptor>(required(v, "values", path), join(path, "values"), enumValue);
    return e;
}

FieldType typeCode(const json& object, const char* key, const std::string& path) {
    const auto code = unsignedValue(required(object, key, path), UINT8_MAX, join(path, key));
    return fieldTypeFromServerCode(static_cast<std::uint8_t>(code));
}

UpdateDomainDescriptor domain(const json& v, const std::string& path) {
    requireObject(v, path);
    UpdateDomainDescriptor d;
    d.domainID = static_cast<std::uint32_t>(unsignedValue(required(v, "domain_id", path), UINT32_MAX, join(path, "domain_id")));
    d.domainName = stringValue(required(v, "domain_name", path), join(path, "domain_name"));
    d.streamIDName = stringValue(required(v, "stream_id_name", path), join(path, "stream_id_name"));
    d.streamIDType = typeCode(v, "stream_id_type", path);
    d.positionName = stringValue(required(v, "position_name", path), join(path, "position_name"));
    d.positionType = typeCode(v, "position_type", path);
    d.replayMode = stringValue(required(v, "replay_mode", path), join(path, "replay_mode"));
    d.snapshotRoute = stringValue(required(v, "snapshot_route", path), join(path, "snapshot_route"));
    d.diffRoute = stringValue(required(v, "diff_route", path), join(path, "diff_route"));
    return d;
}

BinlogSchema schema(const json& v, const std::string& path) {
    requireObject(v, path);
    BinlogSchema s;
    s.schemaVersion = unsignedValue(required(v, "schema_version", path), UINT64_MAX, join(path, "schema_version"));
    s.types = listValue<TypeDescriptor>(required(v, "types", path), join(path, "types"), type);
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
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(document.begin(), document.end());
    } catch (const nlohmann::json::exception& e) {
        throw SchemaDecodingError(SchemaDecodingError::Case::dataCorrupted, "", std::string("not valid JSON: ") + e.what());
    }
    try {
        BinlogSchema s = schema_json::decodeBinlogSchema(parsed);
        s.schemaHash = hash;
        return s;
    } catch (const SchemaDecodingError&) {
    } catch (const BinlogError&) {
    }
    // The older form: a bare list of types. Its error is the one reported.
    BinlogSchema s;
    s.types = schema_json::listValue<TypeDescriptor>(parsed, "", schema_json::type);
    s.schemaHash = hash;
    return s;
}

} // namespace zuno

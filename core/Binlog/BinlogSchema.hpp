#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Binlog/FieldType.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// The object schema as plain values. Nothing here checks content: ids need not be unique and
// lists keep the document's order (uniqueness matters only inside TypeRegistry).

struct FieldDescriptor {
    std::uint16_t fieldID = 0;
    std::string fieldName;
    FieldType fieldType = FieldType::int64;
    bool primaryKey = false;
    bool ignored = false;

    bool operator==(const FieldDescriptor&) const = default;
};

struct TypeDescriptor {
    std::uint64_t typeID = 0;
    std::string typeName;
    std::vector<FieldDescriptor> fields;

    bool operator==(const TypeDescriptor&) const = default;
};

struct EnumValueDescriptor {
    std::int32_t value = 0;
    std::string name;

    bool operator==(const EnumValueDescriptor&) const = default;
};

struct EnumDescriptor {
    std::uint32_t enumID = 0;
    std::string enumName;
    std::vector<EnumValueDescriptor> values;

    bool operator==(const EnumDescriptor&) const = default;
};

struct UpdateDomainDescriptor {
    std::uint32_t domainID = 0;
    std::string domainName;
    std::string streamIDName;
    FieldType streamIDType = FieldType::int64;
    std::string positionName;
    FieldType positionType = FieldType::int64;
    std::string replayMode;
    std::string snapshotRoute;
    std::string diffRoute;

    bool operator==(const UpdateDomainDescriptor&) const = default;
};

struct BinlogSchema {
    std::uint64_t schemaVersion = 0;
    std::vector<TypeDescriptor> types;
    std::vector<EnumDescriptor> enums;
    std::vector<UpdateDomainDescriptor> updateDomains;
    // Never read from the document: the text sent ahead of it, or the built-in schema's constant.
    std::string schemaHash;

    bool operator==(const BinlogSchema&) const = default;

    // The server's schema document: a schema object, or else a bare array of type objects
    // (version 0, no enums or domains). The hash is attached unchanged. Fails with the error of
    // the last attempt: SchemaDecodingError, or BinlogError::unexpectedEOF for a type code
    // outside 1 to 5 in the bare-array form.
    static BinlogSchema decodeServerSchema(ByteView document, const std::string& hash);
};

} // namespace zuno

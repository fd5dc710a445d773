#pragma once
#include <nlohmann/json_fwd.hpp>

#include "core/Binlog/BinlogSchema.hpp"

namespace zuno::schema_json {

// Decoders of the schema document's records from parsed JSON. Keys are matched exactly,
// unknown keys are skipped, and keys are read in a fixed order so the first fault decides the
// error. Throw SchemaDecodingError, or BinlogError::unexpectedEOF for a type code outside 1 to 5.
FieldDescriptor decodeFieldDescriptor(const nlohmann::json& value);
TypeDescriptor decodeTypeDescriptor(const nlohmann::json& value);
EnumValueDescriptor decodeEnumValueDescriptor(const nlohmann::json& value);
EnumDescriptor decodeEnumDescriptor(const nlohmann::json& value);
UpdateDomainDescriptor decodeUpdateDomainDescriptor(const nlohmann::json& value);
// The schema object form; schemaHash stays empty.
BinlogSchema decodeBinlogSchema(const nlohmann::json& value);

} // namespace zuno::schema_json

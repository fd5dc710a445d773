/*
 * Turns field values given by name into the blocks and envelopes of an object update, and a schema
 * into the document a server answers with. A block starts in fields(), which looks up the type,
 * encodes each value by its field's declared type and hands the raw values with their mask to
 * FieldPayloadCodec. EnvelopeBuilder calls back into the fixture for create and update blocks and
 * appends in call order, so the fixture must outlive its builders. The schema functions are static
 * and use only the schema passed in.
 */
#include "tests/support/ObjectUpdateFixture.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/FieldPayloadCodec.hpp"

namespace zuno::test {

namespace {

// Takes either integer alternative and widens it to 64 bits. A plain literal such as 900 picks the
// int32 alternative of FieldValue, so an int64 field has to accept that too; a bool is refused.
std::int64_t integerOf(const FieldValue& value, const std::string& name) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (const auto* i = std::get_if<std::int32_t>(&value)) return *i;
    throw std::invalid_argument("field " + name + " takes an integer");
}

Bytes rawEncoding(const FieldDescriptor& field, const FieldValue& value) {
    Bytes out;
    switch (field.fieldType) {
    case FieldType::int64:
        BinlogCodec::appendInt64(out, integerOf(value, field.fieldName));
        break;
    case FieldType::int32: {
        const auto v = integerOf(value, field.fieldName);
        // Checked before the cast, which would wrap: 2147483648 throws here instead of going out
        // as -2147483648.
        if (v < INT32_MIN || v > INT32_MAX) throw std::invalid_argument("field " + field.fieldName + " is int32");
        BinlogCodec::appendInt32(out, static_cast<std::int32_t>(v));
        break;
    }
    case FieldType::string:
        if (const auto* s = std::get_if<std::string>(&value)) {
            BinlogCodec::appendString(out, *s);
            break;
        }
        throw std::invalid_argument("field " + field.fieldName + " takes a string");
    case FieldType::bytes:
        if (const auto* b = std::get_if<Bytes>(&value)) {
            BinlogCodec::appendBytes(out, *b);
            break;
        }
        // Text may stand in for bytes, but not the reverse: a Bytes value for a string field
        // throws.
        if (const auto* s = std::get_if<std::string>(&value)) {
            BinlogCodec::appendString(out, *s);
            break;
        }
        throw std::invalid_argument("field " + field.fieldName + " takes bytes");
    case FieldType::bool_:
        if (const auto* b = std::get_if<bool>(&value)) {
            BinlogCodec::appendBool(out, *b);
            break;
        }
        throw std::invalid_argument("field " + field.fieldName + " takes a bool");
    }
    return out;
}

nlohmann::json typeJson(const TypeDescriptor& t) {
    // Started as an array so that a type without fields gives [] and not null.
    nlohmann::json fields = nlohmann::json::array();
    for (const auto& f : t.fields) {
        // Each inner pair begins with a string, so nlohmann reads the whole list as one object,
        // not as an array of arrays.
        fields.push_back({{"field_id", f.fieldID},
                          {"field_name", f.fieldName},
                          {"field_type", fieldTypeServerCode(f.fieldType)},
                          {"primary_key", f.primaryKey},
                          {"ignore", f.ignored}});
    }
    return {{"type_id", t.typeID}, {"type_name", t.typeName}, {"fields", fields}};
}

} // namespace

ObjectUpdateFixture::ObjectUpdateFixture(BinlogSchema schema) : schema_(std::move(schema)) {}

// The reference points into schema_, so it must not be kept longer than the fixture.
const TypeDescriptor& ObjectUpdateFixture::type(std::uint64_t typeID) const {
    for (const auto& t : schema_.types) {
        if (t.typeID == typeID) return t;
    }
    throw std::invalid_argument("no type " + std::to_string(typeID) + " in the fixture's schema");
}

// Fields left out of values stay out of the mask; this method fills in no defaults and does not
// ask for the primary key.
EncodedFields ObjectUpdateFixture::fields(std::uint64_t typeID, const FieldValues& values) const {
    const TypeDescriptor& descriptor = type(typeID);
    RawFieldMap raw;
    BitMask mask;
    for (const auto& [name, value] : values) {
        const FieldDescriptor* field = nullptr;
        for (const auto& f : descriptor.fields) {
            if (f.fieldName == name) field = &f;
        }
        if (!field) throw std::invalid_argument("type " + descriptor.typeName + " has no field " + name);
        // Value and mask bit both go by field id, so a name given twice keeps the later value:
        // "id" 900 followed by "id" 901 leaves 901.
        raw[field->fieldID] = rawEncoding(*field, value);
        mask.set(field->fieldID);
    }
    return EncodedFields{mask, FieldPayloadCodec::encode(raw, mask, descriptor)};
}

CreateBlock ObjectUpdateFixture::createBlock(std::uint64_t typeID, std::int64_t objectID, const FieldValues& values) const {
    auto encoded = fields(typeID, values);
    return CreateBlock{objectID, typeID, std::move(encoded.mask), std::move(encoded.payload)};
}

// The log operations travel beside the mask and payload, not checked against the schema here. With
// empty values the mask has no field set.
UpdateBlock ObjectUpdateFixture::updateBlock(std::uint64_t typeID, std::int64_t objectID, const FieldValues& values,
                                             std::vector<FieldLogOp> logOps) const {
    auto encoded = fields(typeID, values);
    return UpdateBlock{objectID, typeID, std::move(encoded.mask), std::move(encoded.payload), std::move(logOps)};
}

ObjectUpdateFixture::EnvelopeBuilder ObjectUpdateFixture::envelope(std::uint32_t domainID, std::int64_t streamID,
                                                                   std::uint64_t position) const {
    return EnvelopeBuilder(*this, ObjectUpdateEnvelope{domainID, streamID, position, {}});
}

// Returns the builder itself for chaining. envelope() yields a temporary, so a chain kept beyond
// its statement must be copied into a variable, not bound to a reference. If createBlock throws,
// the batch is left as it was.
ObjectUpdateFixture::EnvelopeBuilder& ObjectUpdateFixture::EnvelopeBuilder::create(std::uint64_t typeID,
                                                                                   std::int64_t objectID,
                                                                                   const FieldValues& values) {
    envelope_.batch.blocks.emplace_back(fixture_->createBlock(typeID, objectID, values));
    return *this;
}

ObjectUpdateFixture::EnvelopeBuilder& ObjectUpdateFixture::EnvelopeBuilder::update(std::uint64_t typeID,
                                                                                   std::int64_t objectID,
                                                                                   const FieldValues& values,
                                                                                   std::vector<FieldLogOp> logOps) {
    envelope_.batch.blocks.emplace_back(fixture_->updateBlock(typeID, objectID, values, std::move(logOps)));
    return *this;
}

// Needs no schema lookup, so the type id is not checked here as it is in create and update.
ObjectUpdateFixture::EnvelopeBuilder& ObjectUpdateFixture::EnvelopeBuilder::remove(std::uint64_t typeID,
                                                                                   std::int64_t objectID) {
    envelope_.batch.blocks.emplace_back(DeleteBlock{objectID, typeID});
    return *this;
}

ObjectUpdateFixture::EnvelopeBuilder& ObjectUpdateFixture::EnvelopeBuilder::block(ObjectUpdateBlock block) {
    envelope_.batch.blocks.push_back(std::move(block));
    return *this;
}

// nlohmann keeps object keys sorted, so the order they are written in here does not show in the
// bytes, while the arrays keep the schema's order. dump() throws if a name is not valid UTF-8.
Bytes ObjectUpdateFixture::schemaDocument(const BinlogSchema& schema) {
    nlohmann::json types = nlohmann::json::array();
    for (const auto& t : schema.types) types.push_back(typeJson(t));
    nlohmann::json enums = nlohmann::json::array();
    for (const auto& e : schema.enums) {
        nlohmann::json values = nlohmann::json::array();
        for (const auto& v : e.values) values.push_back({{"value", v.value}, {"name", v.name}});
        enums.push_back({{"enum_id", e.enumID}, {"enum_name", e.enumName}, {"values", values}});
    }
    nlohmann::json domains = nlohmann::json::array();
    for (const auto& d : schema.updateDomains) {
        domains.push_back({{"domain_id", d.domainID},
                           {"domain_name", d.domainName},
                           {"stream_id_name", d.streamIDName},
                           {"stream_id_type", fieldTypeServerCode(d.streamIDType)},
                           {"position_name", d.positionName},
                           {"position_type", fieldTypeServerCode(d.positionType)},
                           {"replay_mode", d.replayMode},
                           {"snapshot_route", d.snapshotRoute},
                           {"diff_route", d.diffRoute}});
    }
    const nlohmann::json doc = {
        {"schema_version", schema.schemaVersion}, {"types", types}, {"enums", enums}, {"update_domains", domains}};
    return bytesOf(doc.dump());
}

// The hash is copied from the schema, not computed from the document, so a test can pair any hash
// with any types. Hash "ab" gives 61 62, then 00, then 7B, the document's opening brace.
Bytes ObjectUpdateFixture::schemaAnswer(const BinlogSchema& schema) {
    Bytes out = bytesOf(schema.schemaHash);
    out.push_back(0);
    const Bytes doc = schemaDocument(schema);
    out.insert(out.end(), doc.begin(), doc.end());
    return out;
}

} // namespace zuno::test

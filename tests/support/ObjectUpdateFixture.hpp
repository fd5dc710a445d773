#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/Binlog/BinlogSchema.hpp"
#include "core/Binlog/ObjectUpdateEnvelope.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno::test {

// One field value for a test object. Integers fit int64 and int32 fields alike (range-checked).
using FieldValue = std::variant<std::int64_t, std::int32_t, std::string, Bytes, bool>;

struct NamedField {
    std::string name;
    FieldValue value;
};
using FieldValues = std::vector<NamedField>;

struct EncodedFields {
    BitMask mask;
    Bytes payload;
    bool operator==(const EncodedFields&) const = default;
};

// Builds object-update envelopes, as values or wire bytes, from field values given by name under
// a schema (typically the runtime schema, or one a test made up). The fake server pushes such bytes
// as the data of a response envelope with request id 0.
//
//   ObjectUpdateFixture f(schema);
//   Bytes frameData = f.envelope(1, 42, 7)
//                         .create(20, 900, {{"id", 900}, {"conversation_id", 42}, {"payload", bytesOf("hi")}})
//                         .remove(20, 899)
//                         .bytes();
//
// Unknown types or field names and values of the wrong kind throw std::invalid_argument.
class ObjectUpdateFixture {
public:
    explicit ObjectUpdateFixture(BinlogSchema schema);

    const BinlogSchema& schema() const noexcept { return schema_; }
    const TypeDescriptor& type(std::uint64_t typeID) const;

    // The mask and payload of the given fields, in field-id order.
    EncodedFields fields(std::uint64_t typeID, const FieldValues& values) const;
    CreateBlock createBlock(std::uint64_t typeID, std::int64_t objectID, const FieldValues& values) const;
    UpdateBlock updateBlock(std::uint64_t typeID, std::int64_t objectID, const FieldValues& values,
                            std::vector<FieldLogOp> logOps = {}) const;

    class EnvelopeBuilder {
    public:
        EnvelopeBuilder& create(std::uint64_t typeID, std::int64_t objectID, const FieldValues& values);
        EnvelopeBuilder& update(std::uint64_t typeID, std::int64_t objectID, const FieldValues& values,
                                std::vector<FieldLogOp> logOps = {});
        EnvelopeBuilder& remove(std::uint64_t typeID, std::int64_t objectID);
        // A block exactly as given, e.g. one whose payload does not match its schema.
        EnvelopeBuilder& block(ObjectUpdateBlock block);

        const ObjectUpdateEnvelope& envelope() const noexcept { return envelope_; }
        Bytes bytes() const { return envelope_.encode(); }

    private:
        friend class ObjectUpdateFixture;
        EnvelopeBuilder(const ObjectUpdateFixture& fixture, ObjectUpdateEnvelope envelope)
            : fixture_(&fixture), envelope_(std::move(envelope)) {}

        const ObjectUpdateFixture* fixture_;
        ObjectUpdateEnvelope envelope_;
    };

    // An envelope on (domain, stream) at a position; add blocks with the builder.
    EnvelopeBuilder envelope(std::uint32_t domainID, std::int64_t streamID, std::uint64_t position) const;

    // The server schema document (object form) of a schema, and the "system"/"schema" answer data:
    // the hash, one 0x00 byte, then the document.
    static Bytes schemaDocument(const BinlogSchema& schema);
    static Bytes schemaAnswer(const BinlogSchema& schema);

private:
    BinlogSchema schema_;
};

} // namespace zuno::test

/*
 * Decodes a binary object payload into typed values in one pass, in the order of the fields that
 * the mask marks as present. The payload is read without any per-field tag, so each case must
 * consume exactly its field's bytes or every later field is misread.
 */
#include "core/Sync/DecodedObjectFields.hpp"

#include <limits>
#include <vector>

#include "core/Binlog/BinlogReader.hpp"
#include "core/Binlog/FieldPayloadCodec.hpp"
#include "core/Messaging/ZunoError.hpp"

namespace zuno {

DecodedObjectFields decodeObjectFields(ByteView payload, const BitMask& mask, const TypeDescriptor& descriptor) {
    const auto fields = FieldPayloadCodec::presentFields(mask, descriptor);

    BinlogReader reader(payload);
    DecodedObjectFields values;
    for (const FieldDescriptor* f : fields) {
        switch (f->fieldType) {
        case FieldType::int64: values.set(f->fieldID, reader.readVarint()); break;
        case FieldType::int32: {
            // Read as a 64-bit varint and checked before narrowing: 2147483648 throws instead of
            // becoming a negative number.
            const std::int64_t v = reader.readVarint();
            if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
                throw ZunoError::payload("object update int32 field " + std::to_string(f->fieldID) + " out of range");
            values.set(f->fieldID, static_cast<std::int32_t>(v));
            break;
        }
        // Read only to move past its bytes; has() stays false for this field.
        case FieldType::string: (void)reader.readBytesView(); break;
        case FieldType::bytes: values.set(f->fieldID, reader.readBytes()); break;
        case FieldType::bool_: values.set(f->fieldID, reader.readByte() != 0); break;
        }
    }
    if (!reader.isAtEnd()) throw ZunoError::payload("object update event synthesis trailing bytes");
    return values;
}

} // namespace zuno

#include "core/Sync/DecodedObjectFields.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "core/Binlog/BinlogReader.hpp"
#include "core/Messaging/ZunoError.hpp"

namespace zuno {

DecodedObjectFields decodeObjectFields(ByteView payload, const BitMask& mask, const TypeDescriptor& descriptor) {
    std::vector<const FieldDescriptor*> fields;
    fields.reserve(descriptor.fields.size());
    for (const auto& f : descriptor.fields) fields.push_back(&f);
    std::stable_sort(fields.begin(), fields.end(), [](auto* a, auto* b) { return a->fieldID < b->fieldID; });
    // A descriptor that repeats an id is read as if it listed it once, as the object store does.
    fields.erase(std::unique(fields.begin(), fields.end(), [](auto* a, auto* b) { return a->fieldID == b->fieldID; }),
                 fields.end());

    BinlogReader reader(payload);
    DecodedObjectFields values;
    for (const FieldDescriptor* f : fields) {
        if (f->ignored || !mask.has(f->fieldID)) continue;
        switch (f->fieldType) {
        case FieldType::int64: values.set(f->fieldID, reader.readVarint()); break;
        case FieldType::int32: {
            const std::int64_t v = reader.readVarint();
            if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
                throw ZunoError::payload("object update int32 field " + std::to_string(f->fieldID) + " out of range");
            values.set(f->fieldID, static_cast<std::int32_t>(v));
            break;
        }
        case FieldType::string: (void)reader.readBytesView(); break;
        case FieldType::bytes: values.set(f->fieldID, reader.readBytes()); break;
        case FieldType::bool_: values.set(f->fieldID, reader.readByte() != 0); break;
        }
    }
    if (!reader.isAtEnd()) throw ZunoError::payload("object update event synthesis trailing bytes");
    return values;
}

} // namespace zuno

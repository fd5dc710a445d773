/*
 * Cuts an object payload into raw field encodings and joins such pieces again. presentFields sets
 * the order for both directions, so decode and encode agree on the layout without any field ids in
 * the payload. merge and replacingRawFields decode, overwrite entries in the map, set the matching
 * bits and encode again under the new mask. Field types matter only in readRawField, which uses
 * them to find where a value ends.
 */
#include "core/Binlog/FieldPayloadCodec.hpp"

#include <algorithm>
#include <vector>

#include "core/Binlog/BinlogError.hpp"

namespace zuno {

std::vector<const FieldDescriptor*> FieldPayloadCodec::presentFields(const BitMask& mask,
                                                                    const TypeDescriptor& descriptor) {
    std::vector<const FieldDescriptor*> out;
    out.reserve(descriptor.fields.size());
    for (const auto& f : descriptor.fields) {
        if (!f.ignored && mask.has(f.fieldID)) out.push_back(&f);
    }
    // The sort has to be stable: of two entries with the same id, the one listed first survives
    // unique, and its type decides how the field is measured.
    std::stable_sort(out.begin(), out.end(),
                     [](const FieldDescriptor* a, const FieldDescriptor* b) { return a->fieldID < b->fieldID; });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const FieldDescriptor* a, const FieldDescriptor* b) { return a->fieldID == b->fieldID; }),
              out.end());
    return out;
}

std::uint64_t FieldPayloadCodec::readRawUVarint(ByteView bytes, std::size_t& offset) {
    std::uint64_t result = 0;
    for (unsigned i = 0; i < 10; ++i) {
        if (offset >= bytes.size()) throw BinlogError::unexpectedEOF();
        const std::uint8_t b = bytes[offset++];
        if (b < 0x80) {
            // The tenth byte lands at shift 63, where a single bit is left, so anything above 1
            // would overflow 64 bits.
            if (i == 9 && b > 1) throw BinlogError::unexpectedEOF();
            return result | (static_cast<std::uint64_t>(b) << (7 * i));
        }
        result |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    }
    throw BinlogError::unexpectedEOF();
}

Bytes FieldPayloadCodec::readRawField(ByteView bytes, std::size_t& offset, FieldType type) {
    const std::size_t start = offset;
    switch (type) {
    case FieldType::int64:
    case FieldType::int32:
        (void)readRawUVarint(bytes, offset);
        break;
    case FieldType::string:
    case FieldType::bytes: {
        const std::uint64_t n = readRawUVarint(bytes, offset);
        // Compares with the bytes left instead of adding n to offset, which could wrap for a huge
        // n. For 03 61 62 63, n is 3, offset moves by 4 in total and all four bytes are returned.
        if (n > static_cast<std::uint64_t>(INT64_MAX) || n > bytes.size() - offset) throw BinlogError::unexpectedEOF();
        offset += static_cast<std::size_t>(n);
        break;
    }
    case FieldType::bool_:
        if (offset >= bytes.size()) throw BinlogError::unexpectedEOF();
        ++offset;
        break;
    }
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

RawFieldMap FieldPayloadCodec::decode(ByteView payload, const BitMask& mask, const TypeDescriptor& descriptor) {
    RawFieldMap out;
    std::size_t offset = 0;
    for (const FieldDescriptor* f : presentFields(mask, descriptor)) {
        out[f->fieldID] = readRawField(payload, offset, f->fieldType);
    }
    // Bytes left over belong to no present field, so payload, mask and descriptor disagree.
    if (offset != payload.size()) throw BinlogError::unexpectedEOF();
    return out;
}

Bytes FieldPayloadCodec::encode(const RawFieldMap& values, const BitMask& mask, const TypeDescriptor& descriptor) {
    Bytes out;
    for (const FieldDescriptor* f : presentFields(mask, descriptor)) {
        const auto it = values.find(f->fieldID);
        // Skipping the field instead would leave its bit set with no bytes behind it, and a later
        // decode would misread what follows.
        if (it == values.end()) throw BinlogError::unexpectedEOF();
        out.insert(out.end(), it->second.begin(), it->second.end());
    }
    return out;
}

FieldPayloadCodec::Merged FieldPayloadCodec::merge(ByteView existingPayload, const BitMask& existingPresentMask,
                                                   ByteView updatePayload, const BitMask& updateMask,
                                                   const TypeDescriptor& descriptor) {
    RawFieldMap merged = decode(existingPayload, existingPresentMask, descriptor);
    RawFieldMap update = decode(updatePayload, updateMask, descriptor);
    BitMask mask = existingPresentMask;
    // Bits come from the decoded ids, not from updateMask, so an update bit for an ignored or
    // undescribed field is not carried over. Stored fields 1 and 2 with an update of 2 and 3 give
    // 1, 2 and 3, with field 2 taken from the update.
    for (auto& [id, raw] : update) {
        merged[id] = std::move(raw);
        mask.set(id);
    }
    Bytes payload = encode(merged, mask, descriptor);
    return Merged{std::move(payload), std::move(mask)};
}

FieldPayloadCodec::Replaced FieldPayloadCodec::replacingRawFields(ByteView payload, const BitMask& mask,
                                                                  const TypeDescriptor& descriptor,
                                                                  const RawFieldMap& replacements) {
    RawFieldMap values = decode(payload, mask, descriptor);
    BitMask newMask = mask;
    for (const auto& [id, raw] : replacements) {
        values[id] = raw;
        newMask.set(id);
    }
    Bytes out = encode(values, newMask, descriptor);
    return Replaced{std::move(out), std::move(newMask)};
}

} // namespace zuno

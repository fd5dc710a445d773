// Field payloads under a descriptor and masks taken from the input: split, merge and patch must
// fail only with BinlogError and never read past the payload.
#include <cstddef>
#include <cstdint>

#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/FieldPayloadCodec.hpp"

namespace {

// Input layout: n (field count, low 4 bits), n x (field id byte, type byte: code and ignore flag),
// mask length byte, mask bytes, then the rest split in two payloads at a byte-given point.
struct Cursor {
    const std::uint8_t* p;
    std::size_t n;
    bool take(std::uint8_t& out) {
        if (n == 0) return false;
        out = *p++;
        --n;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Cursor c{data, size};
    std::uint8_t count = 0;
    if (!c.take(count)) return 0;
    zuno::TypeDescriptor descriptor{1, "Fuzz", {}};
    for (unsigned i = 0; i < (count & 0x0F); ++i) {
        std::uint8_t id = 0, kind = 0;
        if (!c.take(id) || !c.take(kind)) return 0;
        descriptor.fields.push_back(zuno::FieldDescriptor{static_cast<std::uint16_t>(id % 24), "f",
                                                          static_cast<zuno::FieldType>(kind % 5), false,
                                                          (kind & 0x80) != 0});
    }
    std::uint8_t maskLength = 0, split = 0;
    if (!c.take(maskLength) || !c.take(split)) return 0;
    maskLength %= 5;
    if (c.n < maskLength) return 0;
    const zuno::BitMask mask(zuno::ByteView(c.p, maskLength));
    c.p += maskLength;
    c.n -= maskLength;
    const std::size_t cut = c.n == 0 ? 0 : split % (c.n + 1);
    const zuno::ByteView stored(c.p, cut);
    const zuno::ByteView update(c.p + cut, c.n - cut);
    const zuno::BitMask updateMask(zuno::Bytes{split});

    try {
        const auto fields = zuno::FieldPayloadCodec::decode(stored, mask, descriptor);
        std::size_t total = 0;
        for (const auto& [id, raw] : fields) total += raw.size();
        if (total != stored.size()) __builtin_trap();
        if (zuno::FieldPayloadCodec::encode(fields, mask, descriptor) != zuno::Bytes(stored.begin(), stored.end())) {
            __builtin_trap();
        }
    } catch (const zuno::BinlogError&) {
    }
    try {
        const auto merged = zuno::FieldPayloadCodec::merge(stored, mask, update, updateMask, descriptor);
        (void)zuno::FieldPayloadCodec::decode(merged.payload, merged.presentMask, descriptor);
    } catch (const zuno::BinlogError&) {
    }
    try {
        (void)zuno::FieldPayloadCodec::replacingRawFields(stored, mask, descriptor, {{3, zuno::Bytes{0x01}}});
    } catch (const zuno::BinlogError&) {
    }
    return 0;
}

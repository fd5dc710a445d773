// Media headers and envelopes arrive from the server as JSON: every record reader and the key
// lookups of the body decryptor must refuse bad text with their own results, never crash.
#include <cstddef>
#include <cstdint>

#include "core/Media/MediaEncryptedBodyDecryptor.hpp"
#include "core/Media/MediaFileError.hpp"
#include "core/Messaging/MediaEnvelopeRecords.hpp"

namespace {

template <class Record>
void roundTrip(zuno::ByteView input) {
    const auto decoded = Record::decode(input);
    if (!decoded) return;
    // What was read writes back to text that reads as the same record.
    if (Record::decode(decoded->encode()) != decoded) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zuno::ByteView input(data, size);
    roundTrip<zuno::SealedMediaKeyWrapperV1>(input);
    roundTrip<zuno::EncryptedMediaHeaderV1>(input);
    roundTrip<zuno::MomentEnvelopeV1>(input);
    roundTrip<zuno::ProcessorEnvelopeV1>(input);
    (void)zuno::OwnerMediaHeaderV1::decode(input);
    try {
        const auto key = zuno::MediaEncryptedBodyDecryptor::momentAccessKey(input);
        if (key && key->size() != 32) __builtin_trap();
    } catch (const zuno::MediaFileError&) {
    }
    try {
        (void)zuno::MediaEncryptedBodyDecryptor::mediaKeyWrapper(input);
    } catch (const zuno::MediaFileError&) {
    }
    return 0;
}

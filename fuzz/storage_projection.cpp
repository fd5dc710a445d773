// Object payloads from the server projected into the read model: malformed payloads may only
// fail with BinlogError, and the search text rule must take any bytes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/SQLiteObjectStore.hpp"
#include "core/Messaging/MessageDisplayText.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "tests/core/Storage/ProjectionTestSupport.hpp"

using namespace zuno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The store is built once and kept for the whole run, so an input can meet objects left by
    // earlier ones.
    static auto db = std::make_shared<LocalDatabase>(std::nullopt);
    static SQLiteObjectStore store(db, testing_storage::runtimeLikeRegistry(), "zunora-runtime");

    ByteView input(data, size);
    (void)MessageDisplayText::storageDecodedText(input, 1, ByteView());
    if (size < 2) return 0;

    // The first byte serves three purposes: bit 0 picks the type, bit 1 asks for a delete, and
    // bits 1 to 7 form the object id. So 0x07 gives type 23, id 3 and a delete; odd ids end with a
    // delete, even ids do not.
    const std::uint64_t typeID = (data[0] & 1) ? 23 : 20;
    // The cap keeps the mask inside the input: with size 4 and data[1] = 7, min(3, 2) gives a
    // two-byte mask and an empty payload.
    const std::size_t maskLength = std::min<std::size_t>(data[1] % 4, size - 2);
    BitMask mask(Bytes(data + 2, data + 2 + maskLength));
    Bytes payload(data + 2 + maskLength, data + size);
    const std::int64_t objectID = data[0] >> 1;

    ObjectUpdateBatch batch;
    batch.blocks.push_back(CreateBlock{objectID, typeID, mask, payload});
    batch.blocks.push_back(UpdateBlock{objectID, typeID, mask, payload, {}});
    if (data[0] & 2) batch.blocks.push_back(DeleteBlock{objectID, typeID});
    try {
        store.apply(batch);
    } catch (const BinlogError&) {
    }
    return 0;
}

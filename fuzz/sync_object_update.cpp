// Pushed object-update bytes through what the intake does with them before any network step:
// the envelope decode, the typed field decode of every block against the built-in schema, and
// the pipeline over in-memory stores (position checks, type checks, merges).
#include <cstddef>
#include <cstdint>
#include <variant>

#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/ObjectStore.hpp"
#include "core/Binlog/ObjectStoreError.hpp"
#include "core/Binlog/ObjectUpdateEnvelope.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "core/Sync/DecodedObjectFields.hpp"
#include "core/Sync/ObjectUpdatePipeline.hpp"
#include "core/Sync/SyncStateStore.hpp"
#include "core/Sync/ZunoRuntimeObjectUpdateRegistry.hpp"

using namespace zuno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto registry = ZunoRuntimeObjectUpdateRegistry::make();
    ObjectUpdateEnvelope envelope;
    try {
        envelope = ObjectUpdateEnvelope::decode(ByteView(data, size));
    } catch (const BinlogError&) {
        return 0;
    }
    for (const auto& block : envelope.batch.blocks) {
        try {
            if (const auto* c = std::get_if<CreateBlock>(&block.value)) {
                if (auto d = registry->descriptor(c->typeID)) (void)decodeObjectFields(c->fields, c->presentMask, *d);
            } else if (const auto* u = std::get_if<UpdateBlock>(&block.value)) {
                if (auto d = registry->descriptor(u->typeID)) (void)decodeObjectFields(u->fields, u->updateMask, *d);
            }
        } catch (const BinlogError&) {
        } catch (const ZunoError&) {
        }
    }
    // Land the envelope on a fresh stream at exactly the position it names.
    auto states = std::make_shared<SyncStateStore>();
    if (envelope.position > 1) states->advance(envelope.domainID, envelope.streamID, envelope.position - 1);
    ObjectUpdatePipeline pipeline(registry, std::make_shared<ObjectStore>(registry), states);
    try {
        pipeline.apply(envelope);
    } catch (const ObjectUpdatePipelineError&) {
    } catch (const BinlogError&) {
    } catch (const ObjectStoreError&) {
    }
    return 0;
}

/*
 * Checks envelopes against the registry and the stored stream positions, then lands each batch
 * with its new position through the sync-state store. An unknown domain, an unknown type or a gap
 * is marked on the stream before it is thrown, while a stale position is only thrown. A group runs
 * the same checks inside one commit, so each envelope sees the positions reached by those before
 * it.
 */
#include "core/Sync/ObjectUpdatePipeline.hpp"

#include <string>
#include <variant>

namespace zuno {

namespace {

std::uint64_t blockTypeID(const ObjectUpdateBlock& block) {
    return std::visit([](const auto& b) { return b.typeID; }, block.value);
}

} // namespace

void ObjectUpdatePipeline::apply(const ObjectUpdateEnvelope& envelope) {
    const auto d = envelope.domainID;
    const auto s = envelope.streamID;
    const auto m = envelope.position;

    if (!registry_->domain(d)) {
        syncStateStore_->markFailed(d, s, "unknown_domain", "unknown update domain " + std::to_string(d));
        throw ObjectUpdatePipelineError::unknownDomain(d);
    }
    const std::uint64_t h = syncStateStore_->position(d, s);
    if (m <= h) throw ObjectUpdatePipelineError::stalePosition(h, m);
    // With 5 stored, envelope 6 is accepted, 5 is stale, and 8 is a gap that expected 6.
    if (m != h + 1) {
        syncStateStore_->markGap(d, s, h + 1, m);
        throw ObjectUpdatePipelineError::gapDetected(h + 1, m);
    }
    // Every block's type is checked before anything is written, so a miss in the last block leaves
    // the earlier ones unapplied.
    for (const auto& block : envelope.batch.blocks) {
        const auto t = blockTypeID(block);
        if (!registry_->descriptor(t)) {
            syncStateStore_->markFailed(d, s, "unknown_type", "unknown object type " + std::to_string(t));
            throw ObjectUpdatePipelineError::unknownType(t);
        }
    }
    // The batch and the new position land together or not at all.
    syncStateStore_->applyAndAdvance(d, s, m, [&] { objectStore_->apply(envelope.batch); });
}

std::vector<std::exception_ptr> ObjectUpdatePipeline::applyGroup(std::span<const ObjectUpdateEnvelope> envelopes) {
    std::vector<std::exception_ptr> outcomes;
    outcomes.reserve(envelopes.size());
    try {
        syncStateStore_->commitTogether([&] {
            for (const auto& envelope : envelopes) {
                // Errors are caught inside the shared commit; one that escaped would undo the
                // envelopes already applied.
                try {
                    apply(envelope);
                    outcomes.emplace_back();
                } catch (const ObjectUpdatePipelineError& e) {
                    outcomes.push_back(std::current_exception());
                    // Later envelopes of its stream cannot land before the repair.
                    if (!e.as<ObjectUpdatePipelineError::StalePosition>()) return;
                } catch (...) {
                    outcomes.push_back(std::current_exception());
                }
            }
        });
    } catch (...) {
        const auto error = std::current_exception();
        // An envelope refused earlier keeps its own error; only those that seemed applied take the
        // commit's.
        for (auto& outcome : outcomes)
            if (!outcome) outcome = error;
        // No envelope was reached, for instance because the transaction could not begin, so all of
        // them report the error.
        if (outcomes.empty()) outcomes.assign(envelopes.size(), error);
    }
    return outcomes;
}

} // namespace zuno

/*
 * Builds the text for what() once, at construction, so what() itself only returns a stored string
 * and cannot throw.
 */
#include "core/Sync/ObjectUpdatePipelineError.hpp"

namespace zuno {

namespace {

std::string describe(const ObjectUpdatePipelineError::Case& c) {
    using E = ObjectUpdatePipelineError;
    if (auto d = std::get_if<E::UnknownDomain>(&c)) return "unknownDomain(" + std::to_string(d->domainID) + ")";
    if (auto t = std::get_if<E::UnknownType>(&c)) return "unknownType(" + std::to_string(t->typeID) + ")";
    if (auto s = std::get_if<E::StalePosition>(&c))
        return "stalePosition(current: " + std::to_string(s->current) + ", incoming: " + std::to_string(s->incoming) + ")";
    // Only the gap case is left here. A case added to the variant needs its own branch above, or
    // std::get throws.
    const auto& g = std::get<E::GapDetected>(c);
    return "gapDetected(expected: " + std::to_string(g.expected) + ", incoming: " + std::to_string(g.incoming) + ")";
}

} // namespace

// The text is made from value, not from c, which has been moved from by then; this relies on value
// being declared before description_.
ObjectUpdatePipelineError::ObjectUpdatePipelineError(Case c) : value(std::move(c)), description_(describe(value)) {}

} // namespace zuno

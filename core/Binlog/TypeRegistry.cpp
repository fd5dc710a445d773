/*
 * Looks up type, domain and enum descriptors by id, from tables filled by a whole schema or one
 * type at a time.
 */
#include "core/Binlog/TypeRegistry.hpp"

namespace zuno {

// Replaces an earlier descriptor with the same id and leaves the schema hash as it was.
void TypeRegistry::register_(const TypeDescriptor& descriptor) { descriptors_[descriptor.typeID] = descriptor; }

void TypeRegistry::load(const BinlogSchema& schema) {
    // The new tables are built aside, so a failure while copying leaves the current ones in place.
    // When an id repeats, the last entry wins.
    std::unordered_map<std::uint64_t, TypeDescriptor> types;
    for (const auto& t : schema.types) types[t.typeID] = t;
    std::unordered_map<std::uint32_t, UpdateDomainDescriptor> domains;
    for (const auto& d : schema.updateDomains) domains[d.domainID] = d;
    std::unordered_map<std::uint32_t, EnumDescriptor> enums;
    for (const auto& e : schema.enums) enums[e.enumID] = e;
    // Replaces the tables outright: types added earlier through register_ are gone unless the
    // schema lists them.
    descriptors_ = std::move(types);
    domains_ = std::move(domains);
    enums_ = std::move(enums);
    schemaHash_ = schema.schemaHash;
}

std::optional<TypeDescriptor> TypeRegistry::descriptor(std::uint64_t typeID) const {
    const auto it = descriptors_.find(typeID);
    if (it == descriptors_.end()) return std::nullopt;
    // Returns a copy, which stays valid if a later load() replaces the table.
    return it->second;
}

std::optional<UpdateDomainDescriptor> TypeRegistry::domain(std::uint32_t domainID) const {
    const auto it = domains_.find(domainID);
    if (it == domains_.end()) return std::nullopt;
    return it->second;
}

std::optional<EnumDescriptor> TypeRegistry::enumDescriptor(std::uint32_t enumID) const {
    const auto it = enums_.find(enumID);
    if (it == enums_.end()) return std::nullopt;
    return it->second;
}

} // namespace zuno

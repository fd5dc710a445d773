#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/Binlog/BinlogSchema.hpp"

namespace zuno {

// The schema in force as look-up tables. Shared (std::shared_ptr) between the object-update
// pipeline and the object store of one signed-in session. No lock: its users serialise access.
class TypeRegistry {
public:
    TypeRegistry() = default;

    // Stores the descriptor under its typeID, replacing any there. (`register` is a C++ keyword.)
    void register_(const TypeDescriptor& descriptor);
    // Replaces all tables and the hash with the schema's; never merges. A repeated id keeps the
    // last entry of its list.
    void load(const BinlogSchema& schema);

    // Look-ups return copies.
    std::optional<TypeDescriptor> descriptor(std::uint64_t typeID) const;
    std::optional<UpdateDomainDescriptor> domain(std::uint32_t domainID) const;
    std::optional<EnumDescriptor> enumDescriptor(std::uint32_t enumID) const;
    // None before the first load; present (possibly empty) after it.
    std::optional<std::string> currentSchemaHash() const { return schemaHash_; }

private:
    std::unordered_map<std::uint64_t, TypeDescriptor> descriptors_;
    std::unordered_map<std::uint32_t, UpdateDomainDescriptor> domains_;
    std::unordered_map<std::uint32_t, EnumDescriptor> enums_;
    std::optional<std::string> schemaHash_;
};

} // namespace zuno

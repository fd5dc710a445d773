#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Storage/Database.hpp"

namespace zuno::sql {

// Named schema steps applied once each, in registration order. Each step runs in its own
// transaction together with the record of its name, so a failing step leaves no trace and
// the next open retries from it.
class Migrator {
public:
    using Step = std::function<void(Database&)>;

    static constexpr const char* bookkeepingTable = "schema_steps";

    void registerStep(std::string name, Step body);
    // Applies the pending steps; with `through`, stops after the step of that name.
    void migrate(Database& db, std::optional<std::string> through = std::nullopt) const;

    // Names recorded as applied, in the order they were applied.
    static std::vector<std::string> appliedSteps(Database& db);

private:
    std::vector<std::pair<std::string, Step>> steps_;
};

} // namespace zuno::sql

#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Views.hpp"

namespace zuno {

// The contacts a partial visibility can name, toggled in place in the draft's chosen ids;
// there is no confirm step and leaving keeps the choice. Ids it does not offer stay untouched.
struct MomentViewerPickerScreen {
    ui::Binding<std::set<std::int64_t>> selectedViewerIDs;
    std::vector<std::pair<std::int64_t, std::string>> viewers = defaultViewers();

    static std::vector<std::pair<std::int64_t, std::string>> defaultViewers();
    ui::View body() const;
};

} // namespace zuno

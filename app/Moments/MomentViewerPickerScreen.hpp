#pragma once
#include <memory>

#include "platform/ui/Views.hpp"

namespace zuno {

namespace moments {
class MomentsStore;
}

// The friends a partial visibility can name, from the signed-in user's friend list (loaded when
// the page shows), toggled in place in the draft's chosen ids; there is no confirm step and
// leaving keeps the choice. Ids it does not offer stay untouched.
struct MomentViewerPickerScreen {
    std::shared_ptr<moments::MomentsStore> store;

    ui::View body() const;
};

} // namespace zuno

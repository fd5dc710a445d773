#pragma once
#include <memory>

#include "platform/ui/Component.hpp"

namespace zuno {

class MeStore;

// The tags the friends carry, each once with the number of friends that carry it; read only.
class TagManagementScreen : public ui::Component {
public:
    explicit TagManagementScreen(std::shared_ptr<MeStore> store);
    ui::View body() override;

private:
    std::shared_ptr<MeStore> store_;
};

} // namespace zuno

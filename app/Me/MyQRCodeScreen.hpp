#pragma once
#include <memory>

#include "platform/ui/Component.hpp"

namespace zuno {

class MeStore;

// The user's own friend code with name and handle.
class MyQRCodeScreen : public ui::Component {
public:
    explicit MyQRCodeScreen(std::shared_ptr<MeStore> store);
    ui::View body() override;

private:
    std::shared_ptr<MeStore> store_;
};

} // namespace zuno

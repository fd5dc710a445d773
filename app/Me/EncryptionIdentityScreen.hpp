#pragma once
#include <memory>
#include <string>

#include "platform/ui/Component.hpp"

namespace zuno {

class MeStore;

// The identity reset's confirmations: the warning, the acknowledgement, the word "RESET" typed
// by the user, and the second confirmation, each a step of the store's reset state; the state
// line says where the flow stands. The identity itself cannot be replaced, and the page says so.
class EncryptionIdentityScreen : public ui::Component {
public:
    explicit EncryptionIdentityScreen(std::shared_ptr<MeStore> store);
    ui::View body() override;

private:
    std::shared_ptr<MeStore> store_;
    ui::State<std::string> typedWord_{""};
};

} // namespace zuno

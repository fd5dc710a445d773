#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "app/App/AppRouter.hpp"
#include "app/Onboarding/UnlockIdentityModel.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

// The screen of a signed-in account whose identity key is not on this device: the passphrase
// is typed and, once the model has stored the key, the main shell takes over at once.
class UnlockIdentityView : public ui::Component {
public:
    explicit UnlockIdentityView(std::shared_ptr<AppRouter> router);

    ui::View body() override;
    const std::shared_ptr<UnlockIdentityModel>& model() const { return model_; }
    static std::string errorText(std::string_view code);

private:
    std::shared_ptr<AppRouter> router_;
    std::shared_ptr<UnlockIdentityModel> model_ = std::make_shared<UnlockIdentityModel>();
};

} // namespace zuno

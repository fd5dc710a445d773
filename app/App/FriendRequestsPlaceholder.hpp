#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Component.hpp"

namespace zuno {

class MeStore;
class ZunoSession;

// "新的朋友" until the Me tab's friend screens exist: the incoming requests with accept and
// reject, and scan-to-add through the camera scanner (a scanned friend code is looked up and
// confirmed with the standard button).
class FriendRequestsPlaceholder : public ui::Component {
public:
    explicit FriendRequestsPlaceholder(std::shared_ptr<MeStore> store);
    ui::View body() override;

private:
    ui::View scanSheet();
    Task<void> preview(std::string code);
    Task<void> answer(std::int64_t requestID, bool accept);
    Task<void> confirm();

    std::shared_ptr<MeStore> store_;
    ui::State<bool> scanning_{false};
    ui::State<bool> torch_{false};
    ui::State<std::string> scanStatus_{""};
};

} // namespace zuno

#pragma once
#include <memory>
#include <optional>
#include <string>

#include "app/Me/ScannedCodeRoute.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class MeStore;

// Scan to add a friend: the camera scanner with its overlay and action bar, a code read from a
// picture, each text sorted by its prefix; a friend code's user is offered with an add button,
// and the user's own code opens in a sheet.
class ScanQRCodeScreen : public ui::Component {
public:
    explicit ScanQRCodeScreen(std::shared_ptr<MeStore> store);
    ui::View body() override;

    Task<void> handleScannedCode(std::string text);
    Task<void> scanPickedPhoto(std::optional<std::string> item);

private:
    ui::View foundUserCard();
    ui::View messageCard();
    ui::View myQRCodeSheet();

    std::shared_ptr<MeStore> store_;
    ScannedCodeRouter router_;
    ui::State<std::string> scannerState_{"准备扫码"};
    ui::State<bool> torchOn_{false};
    ui::State<std::optional<std::string>> selectedPhoto_;
    ui::State<bool> showsPhotoPicker_{false};
    ui::State<bool> showsMyQRCode_{false};
    ui::State<std::optional<std::string>> localError_;
};

} // namespace zuno

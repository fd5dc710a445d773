#pragma once
#include <functional>
#include <string>

#include "platform/ui/Views.hpp"

namespace zuno {

// The views that dress the camera scanner: the overlay with the scan frame and status pill, the
// action bar under it, and the card for hints and results. None holds state of its own.

struct ZunoQRCodeScannerOverlay {
    std::string state;  // the status line, shown verbatim

    ui::View body() const;

private:
    ui::View scanFrame() const;
    static ui::View corner(ui::Alignment alignment);
};

struct ZunoQRCodeScannerActionBar {
    ui::Binding<bool> torchOn;
    std::function<void()> onMyQRCode;
    std::function<void()> onAlbum;

    ui::View body() const;

private:
    static ui::View scannerAction(const std::string& title, const std::string& systemImage, std::function<void()> action);
};

struct ZunoQRCodeScannerMessageCard {
    std::string systemImage;
    std::string title;
    std::string subtitle;
    ui::Color tint;

    ui::View body() const;
};

} // namespace zuno

/*
 * Delegates to the platform's QR encoder and passes its empty result straight through.
 */
#include "app/Components/ZunoQRCodeImageRenderer.hpp"

#include "platform/qr/QrCode.hpp"

namespace zuno {

std::optional<Bytes> ZunoQRCodeImageRenderer::image(std::string_view payload) { return qr::renderQrPng(payload, 12); }

} // namespace zuno

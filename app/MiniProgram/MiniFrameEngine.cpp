/*
 * Joins a program's frame to its bridge: posted text is decoded and handed to didReceive(), and
 * answers return through evaluateJavaScript().
 */
#include "app/MiniProgram/MiniFrameEngine.hpp"

#include "app/MiniProgram/MiniBridge.hpp"
#include "app/MiniProgram/MiniFrameMessage.hpp"

namespace zuno {

std::shared_ptr<MiniFrameEngine> MiniFrameEngine::open(std::shared_ptr<ui::DeviceChannel> channel, std::string src, std::string title,
                                                       std::shared_ptr<MiniBridge> bridge) {
    std::shared_ptr<MiniFrameEngine> engine(new MiniFrameEngine());
    // Held weakly, so the frame does not keep the bridge alive; messages arriving after it is gone
    // are dropped.
    std::weak_ptr<MiniBridge> weakBridge = bridge;
    web::BrowserFrame::Options options{.src = std::move(src), .view = viewIdentifier, .title = std::move(title)};
    // Read before options is moved into the frame.
    const auto maxBytes = options.maxMessageBytes;
    engine->frame_ = std::make_unique<web::BrowserFrame>(std::move(channel), std::move(options), [weakBridge, maxBytes](std::string text) {
        auto bridge = weakBridge.lock();
        if (!bridge) return;
        if (auto body = decodeMiniFrameMessage(text, maxBytes)) bridge->didReceive(MiniBridge::handlerName, *body);
    });
    // Attached last, when frame_ is set and can carry answers.
    if (bridge) bridge->attach(engine);
    return engine;
}

void MiniFrameEngine::evaluateJavaScript(const std::string& script) {
    // Only the bridge's own answers go down, and as data: the frame runs no text of ours.
    auto payload = miniReceiverPayload(script);
    // Scripts other than a receiver call are dropped silently.
    if (!payload || !frame_) return;
    frame_->post(nlohmann::json{{"zunoReceiver", std::move(*payload)}});
}

} // namespace zuno

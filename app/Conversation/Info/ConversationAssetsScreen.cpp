#include "app/Conversation/Info/ConversationAssetsScreen.hpp"

#include "app/Conversation/Info/ConversationResourceScreen.hpp"

namespace zuno {

using namespace ui;

View ConversationAssetsScreen::body() const {
    const std::string symbol = icon;
    // Rows are known by their text, so equal names share one row's identity.
    return List({ForEach(items, [](const std::string& item) { return item; },
                         [symbol](const std::string& item) { return resourceRow(symbol, item, "本地聚合示例"); })})
        .navigationTitle(title);
}

} // namespace zuno

#pragma once
#include <string>
#include <vector>

namespace zuno {

// A sticker the user can send; `symbol` names a system symbol image.
struct StickerAsset {
    std::string id{};
    std::string title{};
    std::string text{};
    std::string symbol{};
    std::string packID{};
    std::vector<std::string> keywords{};
    bool isAICandidate = false;

    bool operator==(const StickerAsset&) const = default;
};

// A named group of stickers, one choice of the sticker panel's pack selector.
struct StickerPack {
    std::string id{};
    std::string title{};
    std::string subtitle{};
    std::string coverSymbol{};
    std::vector<std::string> assetIDs{};
    bool isOfficial = false;

    bool operator==(const StickerPack&) const = default;
};

} // namespace zuno

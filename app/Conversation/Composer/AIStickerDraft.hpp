#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Conversation/Composer/StickerPanelTab.hpp"
#include "app/Conversation/StickerRecords.hpp"

namespace zuno {

// The working state of the AI sticker composer and its rules: opening from a sticker or from
// nothing, adding sentences to the guidance, choosing a mode, and turning the guidance into four
// local candidates. Nothing here makes a picture, records sound or calls a server.
struct AIStickerDraft {
    static constexpr const char* promptFromSticker = "参考这个表情，做一版更适合聊天发送的";
    static constexpr const char* promptPlaceholder = "比如：更可爱一点，加上“收到”两个字";
    static constexpr const char* tapSentence = "把这个表情改得更有聊天感，加上“别急”两个字";
    static constexpr const char* longPressSentence = "把这个表情改得更欠揍一点，加上“别急”两个字";
    static constexpr const char* joiner = "，";
    static constexpr std::size_t baseTextLength = 6;
    static const std::vector<std::string>& quickGuides();
    static const std::vector<std::string>& styles();
    static const std::vector<std::string>& moods();

    std::string prompt{};
    bool shown = false;
    std::optional<StickerAsset> baseSticker{};
    AIStickerInputMode inputMode = AIStickerInputMode::text;
    std::string style = "贴纸感";
    std::string mood = "开心";
    std::vector<StickerAsset> candidates{};
    std::optional<std::string> selectedCandidateID{};
    bool isGenerating = false;

    // Starts afresh from `base` (or from nothing) and shows the composer; style and mood stay.
    void open(std::optional<StickerAsset> base);
    // Adds a sentence: it replaces guidance that is only white space, is skipped when the
    // guidance already holds it, else follows the guidance after a full-width comma.
    void appendPrompt(const std::string& sentence);
    // A tap on a mode. The sticker mode takes a base sticker when it has none: the first
    // personal sticker, else the first of all stickers.
    void selectMode(AIStickerInputMode mode, const std::vector<StickerAsset>& personalStickers,
                    const std::vector<StickerAsset>& allStickers);
    // A long press on the guidance's hold-to-talk button.
    void holdToTalkLongPress();

    bool canGenerate() const;
    // The marked candidate, else the first, else none.
    std::optional<StickerAsset> selectedCandidate() const;
    std::string sourceIcon() const;
    std::string sourceTitle() const;
    // The action bar's two lines.
    std::string statusLine() const;
    std::string guidanceLine() const;

    // Four new candidates from the guidance, the first marked; nothing without usable guidance.
    // `newID` gives each candidate's UUID.
    void generate(const std::function<std::string()>& newID);
};

} // namespace zuno

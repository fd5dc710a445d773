/*
 * Holds the rules by which the AI sticker composer's draft changes. Opening resets the guidance
 * and the candidates, then taps on modes and guide sentences edit the prompt, and generating turns
 * the prompt into four placeholder stickers. The prompt is the gate: the same blank test decides
 * whether generating runs and what the guidance line says. The candidate list decides the status
 * line and which sticker counts as selected.
 */
#include "app/Conversation/Composer/AIStickerDraft.hpp"

#include <array>

#include "platform/foundation/Unicode.hpp"

namespace zuno {

const std::vector<std::string>& AIStickerDraft::quickGuides() {
    static const std::vector<std::string> guides{"更可爱", "更搞笑",   "更夸张",   "加粗描边", "去背景",
                                                 "保留文字", "换成手绘", "贴纸感", "加上文字", "不要改人物"};
    return guides;
}

const std::vector<std::string>& AIStickerDraft::styles() {
    static const std::vector<std::string> list{"原风格", "可爱", "搞笑", "手绘", "像素", "贴纸感"};
    return list;
}

const std::vector<std::string>& AIStickerDraft::moods() {
    static const std::vector<std::string> list{"开心", "无语", "生气", "委屈", "震惊", "比心"};
    return list;
}

void AIStickerDraft::open(std::optional<StickerAsset> base) {
    const bool fromSticker = base.has_value();
    baseSticker = std::move(base);
    inputMode = fromSticker ? AIStickerInputMode::sticker : AIStickerInputMode::text;
    prompt = fromSticker ? promptFromSticker : "";
    // The list and the marked id are dropped together, so no mark from an earlier session outlives
    // its candidates.
    candidates.clear();
    selectedCandidateID.reset();
    shown = true;
}

void AIStickerDraft::appendPrompt(const std::string& sentence) {
    if (unicode::isBlank(prompt)) {
        prompt = sentence;
        return;
    }
    // This is a plain substring test, so a short sentence inside a longer one also counts as
    // present: with "更可爱一点" in the prompt, adding "更可爱" changes nothing.
    if (prompt.find(sentence) != std::string::npos) return;
    prompt += joiner;
    prompt += sentence;
}

void AIStickerDraft::selectMode(AIStickerInputMode mode, const std::vector<StickerAsset>& personalStickers,
                                const std::vector<StickerAsset>& allStickers) {
    inputMode = mode;
    // A base that is already set is kept, and the other modes leave it alone, so returning to the
    // sticker mode finds the same one. If both lists are empty there is still no base, and the
    // icon and title use their fallbacks.
    if (mode != AIStickerInputMode::sticker || baseSticker) return;
    if (!personalStickers.empty())
        baseSticker = personalStickers.front();
    else if (!allStickers.empty())
        baseSticker = allStickers.front();
}

// Pressing again does not repeat the sentence, because appendPrompt skips one that the prompt
// already holds.
void AIStickerDraft::holdToTalkLongPress() {
    inputMode = AIStickerInputMode::voice;
    appendPrompt(longPressSentence);
}

bool AIStickerDraft::canGenerate() const { return !unicode::isBlank(prompt); }

// An id that matches no candidate is treated like no mark. The empty check must come first, since
// front() on an empty vector is undefined.
std::optional<StickerAsset> AIStickerDraft::selectedCandidate() const {
    if (candidates.empty()) return std::nullopt;
    if (selectedCandidateID)
        for (const auto& c : candidates)
            if (c.id == *selectedCandidateID) return c;
    return candidates.front();
}

std::string AIStickerDraft::sourceIcon() const {
    switch (inputMode) {
    case AIStickerInputMode::text: return "text.bubble.fill";
    case AIStickerInputMode::voice: return "waveform";
    case AIStickerInputMode::album: return "photo.fill";
    case AIStickerInputMode::sticker: return baseSticker ? baseSticker->symbol : "face.smiling";
    }
    return {};
}

std::string AIStickerDraft::sourceTitle() const {
    switch (inputMode) {
    case AIStickerInputMode::text: return "文字指导";
    case AIStickerInputMode::voice: return "语音转文字";
    case AIStickerInputMode::album: return "相册素材";
    case AIStickerInputMode::sticker: return baseSticker ? baseSticker->title : "已有表情";
    }
    return {};
}

std::string AIStickerDraft::statusLine() const { return candidates.empty() ? "预计 5-10 秒" : "可保存或直接发送"; }

std::string AIStickerDraft::guidanceLine() const { return canGenerate() ? "指导已就绪" : "需要一句创作指导"; }

// `newID` must hold a callable; it runs once for each of the four candidates.
void AIStickerDraft::generate(const std::function<std::string()>& newID) {
    if (!canGenerate()) return;
    isGenerating = true;
    std::string base;
    std::size_t taken = 0;
    // Cuts by grapheme rather than by byte, so a Chinese character or a joined emoji is never
    // split.
    for (auto g : unicode::graphemes(unicode::trimmed(prompt))) {
        // The count is compared before it goes up, so six graphemes are kept and the loop stops at
        // the seventh. "更可爱一点，加上" gives "更可爱一点，", and the later candidates append 2, 3 and 4 to
        // that.
        if (taken++ == baseTextLength) break;
        base += g;
    }
    static constexpr std::array<const char*, 4> symbols{"sparkles", "face.smiling", "star.bubble", "hands.sparkles.fill"};
    std::vector<StickerAsset> made;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        made.push_back(StickerAsset{
            .id = "ai-preview-" + newID(),
            .title = "AI 候选 " + number,
            .text = i == 0 ? base : base + number,
            .symbol = symbols[i],
            .packID = "ai-preview",
            .keywords = {prompt, style, mood, std::string(aiStickerInputModeTitle(inputMode))},
            .isAICandidate = true,
        });
    }
    candidates = std::move(made);
    // Read from `candidates`, not from `made`, whose contents have just been moved away.
    selectedCandidateID = candidates.front().id;
    isGenerating = false;
}

} // namespace zuno

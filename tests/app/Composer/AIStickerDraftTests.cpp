/*
 * Exercises the draft of an AI-made sticker as a plain object, without a host, store or server.
 * Guidance text, input mode and base sticker go in through direct calls; generate turns them into
 * four candidates, one of them marked as selected. The tests follow what survives each step:
 * reopening, switching modes, repeating a sentence, or generating again with or without guidance.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Conversation/Composer/AIStickerDraft.hpp"

using namespace zuno;

namespace {

StickerAsset sticker(std::string id, std::string title = "T", std::string symbol = "star") {
    // The id fills both id and text, so it is copied while the other two strings are moved.
    return StickerAsset{.id = id, .title = std::move(title), .text = id, .symbol = std::move(symbol), .packID = "p"};
}

// Candidate ids that count up, so a test can tell generations apart.
struct Ids {
    // Tests pass this object through std::ref so that generate advances this very counter. With a
    // copy, next would stay at 0 here and a second generation would hand out ID0 to ID3 again.
    int next = 0;
    std::string operator()() { return "ID" + std::to_string(next++); }
};

std::vector<std::string> candidateTexts(const AIStickerDraft& d) {
    std::vector<std::string> out;
    for (const auto& c : d.candidates) out.push_back(c.text);
    return out;
}

} // namespace

TEST(AIStickerDraft, OpeningStartsAfreshButKeepsStyleAndMood) {
    AIStickerDraft d;
    EXPECT_EQ(d.style, "贴纸感");
    EXPECT_EQ(d.mood, "开心");

    d.open(sticker("daily-thanks", "谢谢", "hands.sparkles.fill"));
    EXPECT_TRUE(d.shown);
    EXPECT_EQ(d.inputMode, AIStickerInputMode::sticker);
    // Opening with a base sticker supplies ready-made guidance, whereas opening without one,
    // further down, leaves the prompt empty.
    EXPECT_EQ(d.prompt, "参考这个表情，做一版更适合聊天发送的");
    EXPECT_EQ(d.sourceIcon(), "hands.sparkles.fill");
    EXPECT_EQ(d.sourceTitle(), "谢谢");

    // Both values differ from the defaults checked above, so a reset on the next open would show.
    d.style = "像素";
    d.mood = "无语";
    Ids ids;
    d.generate(std::ref(ids));
    ASSERT_EQ(d.candidates.size(), 4u);
    d.shown = false;

    d.open(std::nullopt);
    EXPECT_TRUE(d.shown);
    EXPECT_EQ(d.baseSticker, std::nullopt) << "an earlier base is cleared";
    EXPECT_EQ(d.inputMode, AIStickerInputMode::text);
    EXPECT_EQ(d.prompt, "");
    EXPECT_TRUE(d.candidates.empty());
    EXPECT_EQ(d.selectedCandidateID, std::nullopt);
    EXPECT_EQ(d.style, "像素");
    EXPECT_EQ(d.mood, "无语");
}

TEST(AIStickerDraft, SentencesJoinWithAFullWidthCommaAndNeverRepeat) {
    struct Case {
        const char* name;
        std::string before;
        std::string sentence;
        std::string after;
    };
    // Blankness is judged without white space, but joining trims nothing: "更可爱\n" plus "去背景" keeps
    // its line break in front of the comma. The repeat check is a substring match, so "更可爱" counts
    // as present inside "更可爱一点".
    const Case cases[]{
        {"blank guidance is replaced whole", " \n\t ", "更夸张", "更夸张"},
        {"empty guidance takes the sentence", "", "更可爱", "更可爱"},
        {"contained anywhere: unchanged", "更可爱一点", "更可爱", "更可爱一点"},
        {"joined without spaces", "参考这个表情，做一版更适合聊天发送的", "更可爱",
         "参考这个表情，做一版更适合聊天发送的，更可爱"},
        {"a trailing line break stays", "更可爱\n", "去背景", "更可爱\n，去背景"},
        {"surrounding spaces stay", "  猫 ", "贴纸感", "  猫 ，贴纸感"},
    };
    for (const auto& c : cases) {
        AIStickerDraft d;
        d.prompt = c.before;
        d.appendPrompt(c.sentence);
        EXPECT_EQ(d.prompt, c.after) << c.name;
    }
}

TEST(AIStickerDraft, HoldToTalkTapKeepsTheModeAndALongPressChoosesVoiceOnce) {
    AIStickerDraft d;
    // The prompt is empty at this point, so the sentence goes in alone, without a leading comma.
    d.appendPrompt(AIStickerDraft::tapSentence);
    EXPECT_EQ(d.inputMode, AIStickerInputMode::text);
    EXPECT_EQ(d.prompt, "把这个表情改得更有聊天感，加上“别急”两个字");

    d.holdToTalkLongPress();
    EXPECT_EQ(d.inputMode, AIStickerInputMode::voice);
    const std::string once = d.prompt;
    EXPECT_EQ(once, "把这个表情改得更有聊天感，加上“别急”两个字，把这个表情改得更欠揍一点，加上“别急”两个字");
    // Going back to text first shows that the long press still sets voice mode when its sentence
    // is already in the prompt and nothing gets appended.
    d.inputMode = AIStickerInputMode::text;
    d.holdToTalkLongPress();
    EXPECT_EQ(d.prompt, once) << "a second long press adds nothing";
    EXPECT_EQ(d.inputMode, AIStickerInputMode::voice);
}

TEST(AIStickerDraft, TheStickerModeTakesABaseOnlyWhenItHasNone) {
    const std::vector<StickerAsset> personal{sticker("ai-1", "我的", "heart")};
    const std::vector<StickerAsset> all{sticker("daily-received", "收到", "checkmark.bubble.fill"), personal[0]};
    struct Case {
        const char* name;
        std::vector<StickerAsset> personal, all;
        std::optional<std::string> base;
        const char* icon;
        const char* title;
    };
    // The full list starts with "daily-received" and holds "ai-1" second, so the first case passes
    // only if the personal list is consulted first. With both lists empty there is no base, and
    // icon and title come from fixed fallbacks.
    const Case cases[]{
        {"first personal sticker", personal, all, "ai-1", "heart", "我的"},
        {"else the first of all", {}, all, "daily-received", "checkmark.bubble.fill", "收到"},
        {"else none", {}, {}, std::nullopt, "face.smiling", "已有表情"},
    };
    for (const auto& c : cases) {
        AIStickerDraft d;
        d.selectMode(AIStickerInputMode::sticker, c.personal, c.all);
        EXPECT_EQ(d.inputMode, AIStickerInputMode::sticker) << c.name;
        EXPECT_EQ(d.baseSticker ? std::optional(d.baseSticker->id) : std::nullopt, c.base) << c.name;
        EXPECT_EQ(d.sourceIcon(), c.icon) << c.name;
        EXPECT_EQ(d.sourceTitle(), c.title) << c.name;
    }

    // "mood-love" is in neither list, so finding it again after the detour proves that the base
    // was kept and not chosen anew. Text mode shows its own title meanwhile, although the base is
    // still held.
    AIStickerDraft d;
    d.open(sticker("mood-love", "比心", "heart.fill"));
    d.selectMode(AIStickerInputMode::text, personal, all);
    EXPECT_EQ(d.sourceTitle(), "文字指导");
    d.selectMode(AIStickerInputMode::sticker, personal, all);
    EXPECT_EQ(d.baseSticker->id, "mood-love") << "leaving and returning keeps the base";
    // These modes also name themselves while "mood-love" remains the base.
    const struct {
        AIStickerInputMode mode;
        const char* icon;
        const char* title;
    } others[]{{AIStickerInputMode::voice, "waveform", "语音转文字"}, {AIStickerInputMode::album, "photo.fill", "相册素材"}};
    for (const auto& o : others) {
        d.selectMode(o.mode, personal, all);
        EXPECT_EQ(d.sourceIcon(), o.icon);
        EXPECT_EQ(d.sourceTitle(), o.title);
    }
}

TEST(AIStickerDraft, CandidatesCutTheTrimmedGuidanceToSixCharacters) {
    struct Case {
        const char* name;
        std::string prompt;
        std::string base;
    };
    // Trimming comes before cutting: "  开心的小猫咪跳舞  " has eight characters once trimmed, and the
    // first six stay. Characters are what a reader sees as one, not code points. The family emoji
    // has five code points, so counting those would stop right after it, while counting characters
    // gives a, the family, b, c, d and e.
    const Case cases[]{
        {"spaces around are trimmed, the rest cut", "  开心的小猫咪跳舞  ", "开心的小猫咪"},
        {"shorter stays whole", "猫", "猫"},
        {"emoji count as one each, joined ones too", "😀😃😄😁😆😂🤣",  "😀😃😄😁😆😂"},
        {"a family emoji is one character", "a\U0001F468\u200D\U0001F469\u200D\U0001F467bcdefg",
         "a\U0001F468\u200D\U0001F469\u200D\U0001F467bcde"},
    };
    for (const auto& c : cases) {
        AIStickerDraft d;
        d.prompt = c.prompt;
        d.style = "手绘";
        d.mood = "比心";
        d.inputMode = AIStickerInputMode::voice;
        Ids ids;
        d.generate(std::ref(ids));
        ASSERT_EQ(d.candidates.size(), 4u) << c.name;
        // The number is added after the cut, so six characters of guidance give texts of seven for
        // the second to fourth candidates.
        EXPECT_EQ(candidateTexts(d), (std::vector<std::string>{c.base, c.base + "2", c.base + "3", c.base + "4"})) << c.name;
        const std::vector<std::string> symbols{"sparkles", "face.smiling", "star.bubble", "hands.sparkles.fill"};
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& cand = d.candidates[i];
            EXPECT_EQ(cand.id, "ai-preview-ID" + std::to_string(i)) << c.name;
            EXPECT_EQ(cand.title, "AI 候选 " + std::to_string(i + 1)) << c.name;
            EXPECT_EQ(cand.symbol, symbols[i]) << c.name;
            EXPECT_EQ(cand.packID, "ai-preview") << c.name;
            EXPECT_TRUE(cand.isAICandidate) << c.name;
            // Behind the untrimmed prompt come style, mood and the title of the input mode, here
            // voice.
            EXPECT_EQ(cand.keywords, (std::vector<std::string>{c.prompt, "手绘", "比心", "语音"}))
                << c.name << ": the raw guidance is the first keyword";
        }
        EXPECT_EQ(d.selectedCandidateID, d.candidates.front().id) << c.name;
        EXPECT_FALSE(d.isGenerating) << c.name;
    }
}

TEST(AIStickerDraft, GenerationNeedsGuidanceAndEachOneReplacesTheLast) {
    AIStickerDraft d;
    d.prompt = " \n ";
    Ids ids;
    EXPECT_FALSE(d.canGenerate());
    EXPECT_EQ(d.guidanceLine(), "需要一句创作指导");
    EXPECT_EQ(d.statusLine(), "预计 5-10 秒");
    // With blank guidance generate does nothing visible, so callers need not check canGenerate
    // first.
    d.generate(std::ref(ids));
    EXPECT_TRUE(d.candidates.empty());

    d.prompt = "更可爱";
    EXPECT_EQ(d.guidanceLine(), "指导已就绪");
    d.generate(std::ref(ids));
    // A set drops duplicates, so two rounds of four reach 8 only if no id occurs twice.
    std::set<std::string> seen;
    for (const auto& c : d.candidates) seen.insert(c.id);
    // Marking the third candidate makes the later return to the first one observable.
    d.selectedCandidateID = d.candidates[2].id;
    EXPECT_EQ(d.selectedCandidate()->id, d.candidates[2].id);
    d.generate(std::ref(ids));
    for (const auto& c : d.candidates) seen.insert(c.id);
    EXPECT_EQ(seen.size(), 8u) << "every candidate of every generation has a new id";
    EXPECT_EQ(d.selectedCandidate()->id, d.candidates.front().id) << "the first of the new four is marked";
    EXPECT_EQ(d.statusLine(), "可保存或直接发送");

    d.prompt = "";
    // A copy is needed because generate works on the list in place; comparing whole candidates
    // also catches changed ids or texts. The guidance line follows the prompt while the selection
    // follows the list, so one can ask for input while the other still has a result.
    const auto before = d.candidates;
    d.generate(std::ref(ids));
    EXPECT_EQ(d.candidates, before) << "regenerating without guidance keeps the candidates";
    EXPECT_EQ(d.guidanceLine(), "需要一句创作指导");
    EXPECT_TRUE(d.selectedCandidate().has_value()) << "save and send stay possible";

    // The lookup does not come back empty for an id that is missing from the list, as long as
    // there are candidates.
    d.selectedCandidateID = "none of them";
    EXPECT_EQ(d.selectedCandidate()->id, d.candidates.front().id) << "an unknown mark falls back to the first";
}

/*
 * Checks the composer's rules and fixed tables as plain functions, without building any view. Enum
 * cases are compared with their raw values, titles and icons; mode and panel changes run as a
 * before state, a tap and an after state; the emoji lists are checked for order, size and exact
 * code points. The order of entries is part of what is tested, so reordering a table fails here.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Conversation/Composer/ComposerInputRules.hpp"
#include "app/Conversation/Composer/MoreAction.hpp"
#include "app/Conversation/Composer/StickerCellMenu.hpp"
#include "app/Conversation/Composer/StickerPanelTab.hpp"

using namespace zuno;

namespace {

// The code points of a UTF-8 string.
std::vector<char32_t> scalars(const std::string& s) {
    // Decodes by hand so that invisible code points such as joiners and variation selectors can be
    // compared. The input must be well-formed UTF-8, since continuation bytes are neither counted
    // nor validated.
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length, and the mask strips its length bits. For E2 98 95 the
        // length is 3 and the mask 0x0F leaves 2; adding six bits from each following byte gives
        // 0x98 and then 0x2615.
        int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = len == 1 ? b : b & (0x7F >> len);
        for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += len;
    }
    return out;
}

} // namespace

TEST(MoreAction, CasesInPanelOrderWithTitlesSymbolsAndCallFlag) {
    struct Case {
        const char* raw;
        const char* title;
        const char* icon;
        bool call;
    };
    const std::vector<Case> expected{
        {"album", "相册", "photo.on.rectangle", false}, {"camera", "拍摄", "camera", false},
        {"file", "文件", "folder", false},              {"location", "位置", "location", false},
        {"favorites", "收藏", "star", false},           {"contact", "名片", "person.crop.square", false},
        {"voiceCall", "语音通话", "phone", true},       {"videoCall", "视频通话", "video", true},
    };
    const auto& all = moreActionAllCases();
    // This has to stop the test on a mismatch, because the loop indexes expected with positions
    // from all.
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(moreActionRawValue(all[i]), expected[i].raw) << i;
        EXPECT_EQ(moreActionTitle(all[i]), expected[i].title) << i;
        EXPECT_EQ(moreActionIcon(all[i]), expected[i].icon) << i;
        EXPECT_EQ(moreActionIsCall(all[i]), expected[i].call) << i;
        // Converting back from the raw string ties both directions together, so a new case needs
        // an entry in each.
        EXPECT_EQ(moreActionFromRawValue(expected[i].raw), all[i]) << "raw values read back";
    }
}

TEST(MoreAction, RawValuesAreExactAndTheLocalFlowIsKnownByItsAction) {
    // Lookup neither folds case nor trims, so near misses give no value and not the closest
    // action.
    for (const char* raw : {"Album", "", "videocall", " album", "album "})
        EXPECT_EQ(moreActionFromRawValue(raw), std::nullopt) << '"' << raw << '"';
    EXPECT_EQ(ChatLocalFlow{MoreAction::contact}.id(), "contact");
    EXPECT_EQ(ChatLocalFlow{MoreAction::videoCall}.id(), "videoCall");
}

TEST(StickerPanelTabs, TabsAndAIModesReadOnlyTheirExactRawValues) {
    // Title and icon are joined into one string, so a single comparison covers order, count,
    // titles and icons.
    std::vector<std::string> tabs;
    for (auto t : stickerPanelTabAllCases())
        tabs.push_back(std::string(stickerPanelTabTitle(t)) + "/" + std::string(stickerPanelTabIcon(t)));
    EXPECT_EQ(tabs, (std::vector<std::string>{"Emoji/face.smiling", "表情包/square.grid.2x2", "自定义表情包/star.square"}));
    EXPECT_EQ(stickerPanelTabFromRawValue("custom"), StickerPanelTab::custom);
    EXPECT_EQ(stickerPanelTabFromRawValue("Custom"), std::nullopt);

    std::vector<std::string> modes;
    for (auto m : aiStickerInputModeAllCases())
        modes.push_back(std::string(aiStickerInputModeTitle(m)) + "/" + std::string(aiStickerInputModeIcon(m)));
    EXPECT_EQ(modes, (std::vector<std::string>{"文字/text.bubble", "语音/mic", "相册/photo", "已有表情/face.smiling"}));
    EXPECT_EQ(aiStickerInputModeFromRawValue("album"), AIStickerInputMode::album);
    for (const char* raw : {"ALBUM", "Album", "", "stickers"})
        EXPECT_EQ(aiStickerInputModeFromRawValue(raw), std::nullopt) << raw;
}

TEST(ComposerRow, ButtonsMoveModeAndPanelTogether) {
    using M = ComposerInputMode;
    using P = ComposerPanel;
    using S = ComposerRowState;
    enum class Tap { toggle, emoji, more };
    struct Case {
        const char* name;
        S before;
        Tap tap;
        S after;
    };
    // Each state pairs the input mode with the open panel, nullopt meaning closed. Toggling flips
    // the mode and drops the panel. A panel button ends in text mode every time: it closes its own
    // panel if that is open, and otherwise opens it in place of whatever was there, so {voice,
    // none} plus emoji gives {text, emoji}.
    const Case cases[]{
        {"toggle to voice closes a panel", {M::text, P::emoji}, Tap::toggle, {M::voice, std::nullopt}},
        {"toggle back to text", {M::voice, std::nullopt}, Tap::toggle, {M::text, std::nullopt}},
        {"emoji in voice mode: text and emoji at once", {M::voice, std::nullopt}, Tap::emoji, {M::text, P::emoji}},
        {"emoji again closes and stays text", {M::text, P::emoji}, Tap::emoji, {M::text, std::nullopt}},
        {"more replaces emoji", {M::text, P::emoji}, Tap::more, {M::text, P::more}},
        {"emoji replaces more", {M::text, P::more}, Tap::emoji, {M::text, P::emoji}},
        {"more again closes", {M::text, P::more}, Tap::more, {M::text, std::nullopt}},
        {"more in voice mode", {M::voice, std::nullopt}, Tap::more, {M::text, P::more}},
    };
    for (const auto& c : cases) {
        S got = c.tap == Tap::toggle  ? afterModeToggle(c.before)
                : c.tap == Tap::emoji ? afterPanelButton(c.before, P::emoji)
                                      : afterPanelButton(c.before, P::more);
        EXPECT_EQ(got, c.after) << c.name;
    }
}

TEST(ComposerRow, OnlyADraftWithSomethingBesidesWhiteSpaceShowsSend) {
    // White space is meant in the Unicode sense: the ideographic space U+3000 and the no-break
    // space U+00A0 do not count as text either.
    const std::map<std::string, bool> cases{
        {"", false},          {"   ", false},      {" \n\t\r\n ", false}, {"\u3000\u00A0", false},
        {" a ", true},        {"\n你好\n", true},  {"👍", true},
    };
    for (const auto& [draft, expected] : cases) EXPECT_EQ(draftHasText(draft), expected) << '"' << draft << '"';
}

TEST(RecentEmojis, NewestFirstWithoutRepeatsAndAtMostEight) {
    auto recent = defaultRecentEmojis();
    // The heart is spelled with its selector U+FE0F because entries are compared as whole strings;
    // without it, the same heart would be a different entry.
    EXPECT_EQ(recent, (std::vector<std::string>{"👍", "\u2764\uFE0F", "😂", "🎉"}));

    rememberEmoji(recent, "😂");
    EXPECT_EQ(recent, (std::vector<std::string>{"😂", "👍", "\u2764\uFE0F", "🎉"})) << "moved, not repeated";

    // Four known entries plus four new ones fill the list to exactly eight, so nothing has been
    // dropped yet and 🎉 is last. The next new emoji is the ninth and pushes it out.
    for (const char* e : {"😀", "😃", "😄", "😁"}) rememberEmoji(recent, e);
    ASSERT_EQ(recent.size(), 8u);
    EXPECT_EQ(recent.back(), "🎉");
    rememberEmoji(recent, "🔥");
    EXPECT_EQ(recent.size(), 8u);
    EXPECT_EQ(recent.front(), "🔥");
    EXPECT_EQ(std::count(recent.begin(), recent.end(), "🎉"), 0) << "the oldest entry falls off";
    // 👍 is still in the full list, next to last, so it moves to the front without costing another
    // entry its place.
    rememberEmoji(recent, "👍");
    EXPECT_EQ(recent.size(), 8u) << "a known emoji only moves";
    EXPECT_EQ(recent.front(), "👍");
}

TEST(PanelEmojis, HundredEightyDistinctEntriesWithTheirExactCodePoints) {
    const auto& emojis = panelEmojis();
    ASSERT_EQ(emojis.size(), 180u);
    // Duplicates collapse in a set, so an equal size means that all entries differ.
    EXPECT_EQ(std::set<std::string>(emojis.begin(), emojis.end()).size(), 180u);
    EXPECT_EQ(emojis.front(), "😀");
    EXPECT_EQ(emojis.back(), "\u2615\uFE0F");
    // 1-based positions of the entries made of several code points.
    const std::map<std::size_t, std::vector<char32_t>> multi{
        {41, {0x1F62E, 0x200D, 0x1F4A8}}, {69, {0x2639, 0xFE0F}},  {98, {0x2620, 0xFE0F}},
        {119, {0x270C, 0xFE0F}},          {129, {0x261D, 0xFE0F}}, {132, {0x1F590, 0xFE0F}},
        {142, {0x270D, 0xFE0F}},          {145, {0x2764, 0xFE0F}}, {155, {0x2763, 0xFE0F}},
        {172, {0x2B50, 0xFE0F}},          {173, {0x26A1, 0xFE0F}}, {180, {0x2615, 0xFE0F}},
    };
    for (std::size_t i = 0; i < emojis.size(); ++i) {
        auto cps = scalars(emojis[i]);
        // The index is zero-based and the table is not, hence the + 1. Positions missing from the
        // table must hold a single code point, so a selector that was lost or added by an editor
        // fails with its position.
        if (auto it = multi.find(i + 1); it != multi.end())
            EXPECT_EQ(cps, it->second) << "position " << i + 1;
        else
            EXPECT_EQ(cps.size(), 1u) << "position " << i + 1 << " " << emojis[i];
    }
    // Index 129 is position 130. Its neighbours 129 and 132 do carry a selector, which makes this
    // one easy to "correct" by mistake.
    EXPECT_EQ(scalars(emojis[129]), std::vector<char32_t>{0x270B}) << "130 has no selector";
    EXPECT_EQ(scalars(emojis[169]), std::vector<char32_t>{0x2728}) << "170 has no selector";
}

TEST(StickerCellMenu, PackAndPersonalCellsOfferTheirOwnEntriesAndBothTheAIRevision) {
    // The destructive flag becomes part of the string, so a flag on the wrong entry fails as well
    // as a missing one.
    auto texts = [](bool personal) {
        std::vector<std::string> out;
        for (const auto& item : stickerMenuItems(personal))
            out.push_back(item.text + "/" + item.symbol + (item.destructive ? "/destructive" : ""));
        return out;
    };
    EXPECT_EQ(texts(true), (std::vector<std::string>{"移到最前/pin", "删除/trash/destructive", "AI 改一版/sparkles"}));
    EXPECT_EQ(texts(false), (std::vector<std::string>{"添加到我的表情包/star", "AI 改一版/sparkles"}));
}

/*
 * Lays out the AI composer sheet and its editing controls: input mode, source and target cards,
 * prompt, quick guides, and style and mood chips. Everything shown is read from one AIStickerDraft
 * held in the panel's state, and every control writes back to that draft, so a change shows up
 * wherever the draft is read. Simple fields go through bindings that copy the draft, change one
 * member and set it again, while larger steps call the draft's own methods inside modify. The
 * result area and the bottom bar in the same sheet work on the same draft.
 */
#include "app/Conversation/Composer/ComposerLook.hpp"
#include "app/Conversation/Composer/ComposerStoreOperations.hpp"
#include "app/Conversation/Composer/EmojiPanel.hpp"
#include "app/Conversation/Composer/FlexibleTagRow.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

using namespace ui;

// A sticker's menu passes that sticker as the base, while the add dialog passes nullopt to start
// without one. The lambda captures the parameter by reference and moves from it, so it relies on
// modify running it once, before this method returns.
void EmojiPanel::openAIComposer(std::optional<StickerAsset> base) {
    ai_.modify([&](AIStickerDraft& d) { d.open(std::move(base)); });
}

// Shared by the talk button's tap and the quick guides, so both kinds of canned sentence are
// joined to the prompt by the same rule in the draft.
void EmojiPanel::appendAIPrompt(const std::string& sentence) {
    ai_.modify([&](AIStickerDraft& d) { d.appendPrompt(sentence); });
}

View EmojiPanel::aiStickerComposer() {
    View sections = VStack(StackOptions{.spacing = 14, .alignment = Alignment::leading},
                           {aiModeSelector(), aiMaterialPreview(), aiPromptEditor(), aiQuickGuides(), aiStyleControls(),
                            aiResultArea()})
                        .padding(Edges::horizontal, 16)
                        .padding(Edges::bottom, 14);
    // Only the sections scroll. The header and the bottom bar are siblings of the ScrollView, so
    // the close and generate buttons stay reachable however long the content grows.
    return VStack(StackOptions{.spacing = 0}, {aiHeader(), ScrollView({sections}), aiComposerBottomBar()})
        .background(ColorView(ZunoTheme::background()).ignoresSafeArea())
        .accessibilityIdentifier("AIStickerComposer");
}

View EmojiPanel::aiHeader() {
    // Closing only clears the shown flag, which the sheet's binding in body() reads. The prompt,
    // style and candidates are not touched here.
    View close = Button(SystemImage("xmark")
                            .font(Font::system(14, "bold"))
                            .foregroundColor(ZunoTheme::textPrimary())
                            .frame(34, 34)
                            .background(ShapeSpec::circle(), ZunoTheme::panelElevated()),
                        [this] { ai_.modify([](AIStickerDraft& d) { d.shown = false; }); })
                     .accessibilityLabel("关闭 AI 二次创作");
    return HStack(StackOptions{.spacing = 12},
                  {VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                          {Text("AI 二次创作").font(Font::headline()).foregroundColor(ZunoTheme::textPrimary()),
                           Text("用文字或语音指导，生成后保存到自定义表情包")
                               .font(Font::caption())
                               .foregroundColor(ZunoTheme::textSecondary())}),
                   Spacer(), close})
        .padding(EdgeInsets{.top = 16, .leading = 16, .bottom = 12, .trailing = 16});
}

View EmojiPanel::aiModeSelector() {
    Children modes;
    for (AIStickerInputMode mode : aiStickerInputModeAllCases()) {
        const bool selected = mode == ai_->inputMode;
        View label = VStack(StackOptions{.spacing = 5},
                            {SystemImage(std::string(aiStickerInputModeIcon(mode))).font(Font::system(15, "semibold")),
                             Text(std::string(aiStickerInputModeTitle(mode)))
                                 .font(Font::caption2().weighted("medium"))
                                 .lineLimit(1)
                                 .minimumScaleFactor(0.78)})
                         .foregroundColor(selected ? ZunoTheme::onPrimary() : ZunoTheme::textSecondary())
                         .frame(FrameSpec{.maxWidth = infinity, .minHeight = 54})
                         .background(ShapeSpec::rounded(10), selected ? ZunoTheme::primary() : ZunoTheme::panelElevated());
        // The draft has no store of its own, so the personal stickers and the full asset list are
        // fetched at the moment of the tap and passed in. The second is a reference into the store
        // and is used only during this call. Fetching on tap rather than on build means the mode
        // change sees the stickers as they are then.
        View b = Button(label, [this, mode] {
            auto personal = composerStore::personalStickers(*inputs_.store);
            const auto& all = inputs_.store->stickerAssets();
            ai_.modify([&](AIStickerDraft& d) { d.selectMode(mode, personal, all); });
        });
        b->id = std::string(aiStickerInputModeRawValue(mode));
        modes.push_back(b.accessibilityIdentifier("AIMode." + std::string(aiStickerInputModeRawValue(mode))));
    }
    return HStack(StackOptions{.spacing = 8}, std::move(modes));
}

namespace {

// The frame both material cards share: a symbol above one line of text.
View materialCard(View symbol, View caption) {
    // Both cards get the same minimum height and full width, so source and target stay level on
    // either side of the arrow, whether the symbol is an icon or a progress spinner.
    return raisedCard(VStack(StackOptions{.spacing = 8}, {std::move(symbol), std::move(caption)})
                          .frame(FrameSpec{.maxWidth = infinity, .minHeight = 94}),
                      12);
}

View cardSymbol(const std::string& symbol, const Color& color) {
    return SystemImage(symbol).font(Font::system(26, "semibold")).foregroundColor(color);
}

View cardText(const std::string& text, const Color& color, double minimumScale) {
    // The text is kept to one line, and minimumScale says how far it may shrink to fit: 0.8 allows
    // four fifths of the font size, while 1 keeps it at full size, as for the short fixed
    // captions.
    return Text(text).font(Font::caption().weighted("semibold")).foregroundColor(color).lineLimit(1).minimumScaleFactor(
        minimumScale);
}

} // namespace

View EmojiPanel::aiSourceCard() {
    // Icon and title are both asked of the draft, so this card needs no knowledge of the input
    // modes or of whether there is a base sticker.
    return materialCard(cardSymbol(ai_->sourceIcon(), ZunoTheme::primary()),
                        cardText(ai_->sourceTitle(), ZunoTheme::textPrimary(), 0.8))
        .accessibilityIdentifier("AISourceCard");
}

View EmojiPanel::aiTargetCard() {
    View card;
    // The order of the three cases matters. A selected candidate is shown even if the generating
    // flag is set, the spinner appears only when nothing is selected, and the sparkles hint is
    // left for a draft with neither.
    if (auto candidate = ai_->selectedCandidate())
        card = materialCard(cardSymbol(candidate->symbol, ZunoTheme::primary()),
                            cardText(candidate->text, ZunoTheme::textPrimary(), 0.75));
    else if (ai_->isGenerating)
        card = materialCard(ProgressView(), cardText("生成中", ZunoTheme::textSecondary(), 1));
    else
        card = materialCard(cardSymbol("sparkles", ZunoTheme::textSecondary()),
                            cardText("生成后预览", ZunoTheme::textSecondary(), 1));
    return card.accessibilityIdentifier("AITargetCard");
}

View EmojiPanel::aiMaterialPreview() {
    return VStack(StackOptions{.spacing = 10, .alignment = Alignment::leading},
                  {panelTitle("素材"),
                   HStack(StackOptions{.spacing = 10},
                          {aiSourceCard(),
                           SystemImage("arrow.right").font(Font::system(14, "semibold")).foregroundColor(ZunoTheme::textSecondary()),
                           aiTargetCard()})});
}

View EmojiPanel::aiPromptEditor() {
    // Each edit copies the current draft, replaces the prompt and sets the draft again. Reading
    // the draft afresh in the setter matters: a copy taken when the view was built would undo
    // changes made to other fields since then.
    auto prompt = Binding<std::string>([ai = ai_.binding()] { return ai.get().prompt; },
                                       [ai = ai_.binding()](std::string v) {
                                           auto d = ai.get();
                                           d.prompt = std::move(v);
                                           ai.set(std::move(d));
                                       });
    // The card's backdrop sits on a container: a text control holds only its text.
    View editor = raisedCard(VStack({TextEditor(prompt)
                                         .frame(FrameSpec{.maxWidth = infinity, .minHeight = 82})
                                         .padding(8)
                                         .foregroundColor(ZunoTheme::textPrimary())
                                         .textFieldStyle("plain")
                                         .scrollContentBackgroundHidden()
                                         // The placeholder drawn over it is no label a reader finds.
                                         .accessibilityLabel(AIStickerDraft::promptPlaceholder)
                                         .accessibilityIdentifier("AIPromptEditor")}),
                             12);
    // The placeholder is tied to a blank prompt, not to focus, so it stays while the editor is
    // active and goes once there is real text. It ignores hits, so a tap on it reaches the editor
    // below, and its padding is larger than the editor's own 8 to bring it near the first line of
    // text.
    if (unicode::isBlank(ai_->prompt))
        editor = editor.overlay(Text(AIStickerDraft::promptPlaceholder)
                                    .font(Font::callout())
                                    .foregroundColor(ZunoTheme::textSecondary())
                                    .padding(EdgeInsets{.top = 16, .leading = 14, .bottom = 16, .trailing = 14})
                                    .allowsHitTesting(false),
                                Alignment::topLeading);
    View talkLabel = raisedCard(HStack(StackOptions{.spacing = 6},
                                       {SystemImage("mic.fill"), Text("按住说话")})
                                    .font(Font::callout().weighted("semibold"))
                                    .foregroundColor(ZunoTheme::textPrimary())
                                    .frame(FrameSpec{.maxWidth = infinity, .minHeight = 42}),
                                12);
    // The button has two separate paths into the draft: a tap appends a fixed sentence, and a long
    // press calls holdToTalkLongPress. Both change only the draft; nothing in this view handles
    // audio.
    View talk = Button(talkLabel, [this] { appendAIPrompt(AIStickerDraft::tapSentence); })
                    .onLongPressGesture([this] { ai_.modify([](AIStickerDraft& d) { d.holdToTalkLongPress(); }); },
                                        0.35, 10)
                    .accessibilityIdentifier("AIHoldToTalk");
    return VStack(StackOptions{.spacing = 8, .alignment = Alignment::leading}, {panelTitle("你想怎么改？"), editor, talk});
}

View EmojiPanel::aiQuickGuides() {
    // A tapped guide goes to the prompt and does not start generation, so several guides can be
    // combined before the user asks for results.
    return VStack(StackOptions{.spacing = 8, .alignment = Alignment::leading},
                  {panelTitle("快捷指导"),
                   FlexibleTagRow{AIStickerDraft::quickGuides(), [this](const std::string& g) { appendAIPrompt(g); }}
                       .body()
                       .accessibilityIdentifier("AIQuickGuides")});
}

View EmojiPanel::aiChipRow(const std::string& title, const std::vector<std::string>& items, Binding<std::string> selection) {
    Children chips;
    // The selection is read once, so every chip in the row is compared with the same value.
    // Matching is by the item's text: a stored value that is not in items leaves the whole row
    // unmarked.
    const std::string current = selection.get();
    for (const auto& item : items) {
        const bool selected = item == current;
        View label = Text(item)
                         .font(Font::caption().weighted("semibold"))
                         .padding(Edges::horizontal, 10)
                         .frame(FrameSpec{.height = 30})
                         .foregroundColor(selected ? ZunoTheme::onPrimary() : ZunoTheme::textPrimary())
                         .background(ShapeSpec::capsule(), selected ? ZunoTheme::primary() : ZunoTheme::panelElevated());
        // The binding and the item are captured by value because the tap comes long after the loop
        // and this call have ended.
        View chip = Button(label, [selection, item] { selection.set(item); });
        chip->id = item;
        // The row title is part of the identifier, so a word used in both rows stays distinct: an
        // item X gives "AIChip.风格.X" in one and "AIChip.情绪.X" in the other.
        chips.push_back(chip.accessibilityIdentifier("AIChip." + title + "." + item));
    }
    return VStack(StackOptions{.spacing = 6, .alignment = Alignment::leading},
                  {Text(title).font(Font::caption2().weighted("semibold")).foregroundColor(ZunoTheme::textSecondary()),
                   HStack(StackOptions{.spacing = 8}, std::move(chips))});
}

View EmojiPanel::aiStyleControls() {
    // Turns a pointer to a string member of the draft into a binding for that field, so style and
    // mood share one implementation. For &AIStickerDraft::style the getter returns the draft's
    // style, and the setter replaces only the style in a fresh copy of the draft. The member
    // pointer is captured by value, so the bindings outlive this helper.
    auto field = [this](std::string AIStickerDraft::*member) {
        return Binding<std::string>([ai = ai_.binding(), member] { return ai.get().*member; },
                                    [ai = ai_.binding(), member](std::string v) {
                                        auto d = ai.get();
                                        d.*member = std::move(v);
                                        ai.set(std::move(d));
                                    });
    };
    return VStack(StackOptions{.spacing = 10, .alignment = Alignment::leading},
                  {panelTitle("风格和情绪"), aiChipRow("风格", AIStickerDraft::styles(), field(&AIStickerDraft::style)),
                   aiChipRow("情绪", AIStickerDraft::moods(), field(&AIStickerDraft::mood))});
}

} // namespace zuno

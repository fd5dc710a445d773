/*
 * Runs the second half of the AI composer: generating candidates, choosing one, then saving or
 * sending it. The candidates, the chosen id and the generating flag live in the shared draft, and
 * the result area and bottom bar are rebuilt from them. Tapping a tile only records its id; save
 * and send look the candidate up again, do nothing if there is none, and otherwise finish by
 * closing the sheet. Saving goes to the store and sending goes to the composer's callback, so
 * neither implies the other.
 */
#include "app/Conversation/Composer/ComposerStoreOperations.hpp"
#include "app/Conversation/Composer/EmojiPanel.hpp"
#include "app/Conversation/Composer/EmptyStickerHint.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

void EmojiPanel::generateAICandidates() {
    // An id maker from the inputs takes precedence, which lets a caller supply predictable ids;
    // otherwise newClientRequestID is used. The lambda is converted to the std::function type of
    // the other branch, so newID has one type either way.
    auto newID = inputs_.newCandidateID ? inputs_.newCandidateID : [] { return newClientRequestID(); };
    ai_.modify([&](AIStickerDraft& d) { d.generate(newID); });
}

void EmojiPanel::saveSelectedAICandidate() {
    // The candidate is held by value, so it stays valid while the draft is changed below. The
    // check repeats what the disabled button already prevents, because this method is public and
    // can be called without the button.
    auto candidate = ai_->selectedCandidate();
    if (!candidate) return;
    composerStore::addStickerToFavorites(*inputs_.store, *candidate);
    ai_.modify([](AIStickerDraft& d) { d.shown = false; });
    // Moves the panel behind the sheet to the personal stickers, so that the user lands where
    // saved stickers are listed.
    selectedTab_ = StickerPanelTab::custom;
}

void EmojiPanel::sendSelectedAICandidate() {
    auto candidate = ai_->selectedCandidate();
    if (!candidate) return;
    // Sending neither adds the sticker to the personal ones nor changes the tab.
    if (inputs_.sendSticker) inputs_.sendSticker(*candidate);
    ai_.modify([](AIStickerDraft& d) { d.shown = false; });
}

View EmojiPanel::aiCandidateTile(const StickerAsset& candidate) {
    // Compared by id, not by position, so the mark follows the candidate itself.
    const bool marked = ai_->selectedCandidateID == candidate.id;
    const auto shape = ShapeSpec::rounded(12);
    View label = VStack(StackOptions{.spacing = 8},
                        {SystemImage(candidate.symbol).font(Font::system(30, "semibold")),
                         Text(candidate.text).font(Font::callout().weighted("semibold")).lineLimit(1).minimumScaleFactor(0.75)})
                     .frame(FrameSpec{.maxWidth = infinity, .minHeight = 96})
                     .foregroundColor(ZunoTheme::textPrimary())
                     .background(shape, ZunoTheme::panelElevated())
                     .overlay(Shape(shape).stroke(marked ? ZunoTheme::primary() : ZunoTheme::separator().opacity(0.55),
                                                  marked ? 2 : 1));
    // The id is copied because candidate refers to an element of the draft's list, which may be
    // replaced before the tap happens.
    View tile = Button(label, [this, id = candidate.id] {
        ai_.modify([&](AIStickerDraft& d) { d.selectedCandidateID = id; });
    });
    tile->id = candidate.id;
    return tile.accessibilityIdentifier("AICandidate." + candidate.id);
}

View EmojiPanel::aiResultArea() {
    View body;
    // Tested before the candidates, so during a regeneration the progress view takes the place of
    // any earlier results.
    if (ai_->isGenerating) {
        body = VStack(StackOptions{.spacing = 10},
                      {ProgressView(),
                       Text("正在理解你的指导并生成 4 个候选").font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())})
                   .frame(FrameSpec{.maxWidth = infinity, .minHeight = 128})
                   .background(ShapeSpec::rounded(12), ZunoTheme::panelElevated());
    } else if (ai_->candidates.empty()) {
        body = EmptyStickerHint{"还没有生成结果", "输入文字或按住说话，再点生成。"}.body();
    } else {
        Children tiles;
        for (const auto& c : ai_->candidates) tiles.push_back(aiCandidateTile(c));
        // Two equal columns, so four candidates make two rows of two.
        body = LazyVGrid(std::vector<GridColumn>(2, GridColumn::flexible()), 8, std::move(tiles))
                   .accessibilityIdentifier("AICandidateGrid");
    }
    return VStack(StackOptions{.spacing = 10, .alignment = Alignment::leading}, {panelTitle("候选结果"), body});
}

namespace {

// The enabled flag sets both the fill and the disabled state, so a caller cannot make a button
// that looks active but ignores taps.
View capsuleButton(const std::string& title, bool enabled, std::function<void()> action) {
    View label = Text(title)
                     .font(Font::callout().weighted("semibold"))
                     .foregroundColor(ZunoTheme::onPrimary())
                     .padding(Edges::horizontal, 18)
                     .frame(FrameSpec{.height = 42})
                     .background(ShapeSpec::capsule(),
                                 enabled ? ZunoTheme::primary() : ZunoTheme::textSecondary().opacity(0.35));
    return Button(label, std::move(action)).disabled(!enabled);
}

// Unlike capsuleButton, this does not dim itself: the caller chooses the fill and must pick one
// that matches enabled.
View circleButton(const std::string& symbol, const Color& ink, const Color& fill, bool enabled,
                  std::function<void()> action) {
    View label = SystemImage(symbol)
                     .font(Font::system(15, "semibold"))
                     .foregroundColor(ink)
                     .frame(42, 42)
                     .background(ShapeSpec::circle(), fill);
    return Button(label, std::move(action)).disabled(!enabled);
}

} // namespace

View EmojiPanel::aiComposerBottomBar() {
    // This is a reference into the state, used only while the bar is built. The button actions
    // capture this instead and read the draft again when tapped.
    const auto& d = *ai_;
    Children row{VStack(StackOptions{.spacing = 2, .alignment = Alignment::leading},
                        {Text(d.statusLine()).font(Font::caption().weighted("semibold")).foregroundColor(ZunoTheme::textPrimary()),
                         Text(d.guidanceLine()).font(Font::caption2()).foregroundColor(ZunoTheme::textSecondary())}),
                 Spacer()};
    if (d.candidates.empty()) {
        // Generating is checked as well as canGenerate(), so the button cannot start a second run
        // while one is in progress. The title changes on the same flag.
        row.push_back(capsuleButton(d.isGenerating ? "生成中" : "生成", d.canGenerate() && !d.isGenerating,
                                    [this] { generateAICandidates(); })
                          .accessibilityIdentifier("AIGenerate"));
    } else {
        const bool chosen = d.selectedCandidate().has_value();
        // Computed here because circleButton takes its fill as given; it uses the same two colours
        // as capsuleButton, so save and send dim together while nothing is chosen.
        const Color fill = chosen ? ZunoTheme::primary() : ZunoTheme::textSecondary().opacity(0.35);
        // Regenerating needs no selection, so it stays enabled whenever there are candidates.
        row.push_back(circleButton("arrow.clockwise", ZunoTheme::textPrimary(), ZunoTheme::panelElevated(), true,
                                   [this] { generateAICandidates(); })
                          .accessibilityIdentifier("AIRegenerate"));
        row.push_back(capsuleButton("保存", chosen, [this] { saveSelectedAICandidate(); })
                          .disabled(!chosen)
                          .accessibilityIdentifier("AISave"));
        row.push_back(circleButton("paperplane.fill", ZunoTheme::onPrimary(), fill, chosen,
                                   [this] { sendSelectedAICandidate(); })
                          .accessibilityIdentifier("AISend"));
    }
    return HStack(StackOptions{.spacing = 10}, std::move(row))
        .padding(12)
        .background(ColorView(ZunoTheme::panel().opacity(0.96)).ignoresSafeArea())
        .overlay(Rectangle().fill(ZunoTheme::separator().opacity(0.7)).frame(FrameSpec{.height = 1}), Alignment::top);
}

} // namespace zuno

/*
 * Draws the composer bar: a row of buttons around the message field and, when one is open, the
 * emoji or more panel below it. The input mode and the recent emoji are this component's own
 * state, while draft and open panel are bindings shared with the owner. Button taps read both mode
 * and panel, ask the input rules for the next pair and write both back. Sends, voice and more
 * actions leave through the callbacks in the inputs.
 */
#include "app/Conversation/Composer/ComposerView.hpp"

#include "app/Conversation/Composer/ComposerLook.hpp"
#include "app/Conversation/Composer/EmojiPanel.hpp"
#include "app/Conversation/Composer/MoreActionsPanel.hpp"
#include "app/Conversation/Composer/VoiceRecordHoldButton.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View ComposerView::make(Inputs inputs) {
    return child<ComposerView>([inputs] { return std::make_shared<ComposerView>(inputs); },
                               [inputs](ComposerView& c) { c.configure(inputs); });
}

void ComposerView::toggleMode() {
    resignAllFocus();
    // The next state is worked out in full before anything is written, so setting the panel cannot
    // affect the mode chosen after it.
    auto next = afterModeToggle({*inputMode_, inputs_.activePanel.get()});
    inputs_.activePanel.set(next.panel);
    inputMode_ = next.mode;
}

void ComposerView::tapPanelButton(ComposerPanel panel) {
    resignAllFocus();
    // In voice mode this brings the text field back and opens the panel in one tap, since the rule
    // returns to text mode for either button.
    auto next = afterPanelButton({*inputMode_, inputs_.activePanel.get()}, panel);
    inputMode_ = next.mode;
    inputs_.activePanel.set(next.panel);
}

void ComposerView::selectEmoji(const std::string& emoji) {
    // Appended at the end whatever the caret position.
    inputs_.draft.set(inputs_.draft.get() + emoji);
    // Runs for each emoji picked, repeats included, so the latest one moves to the front of the
    // recent list.
    recentEmojis_.modify([&](std::vector<std::string>& recent) { rememberEmoji(recent, emoji); });
}

View ComposerView::composerField() {
    // The hold button takes the place of the whole field. The draft stays in its binding, so text
    // typed earlier is there again after switching back.
    if (*inputMode_ == ComposerInputMode::voice)
        return VoiceRecordHoldButton::make({inputs_.startVoice, inputs_.lockVoice, inputs_.cancelVoice, inputs_.sendVoice,
                                            inputs_.recordingLocked});
    const auto shape = ShapeSpec::rounded(15, true);
    // The field's backdrop and outline sit on a container: a text control holds only its text.
    return HStack({TextField("消息", inputs_.draft, /*vertical=*/true)
                       .lineLimit(1, 6)
                       .textFieldStyle("plain")
                       .foregroundColor(ZunoTheme::textPrimary())
                       .frame(FrameSpec{.maxWidth = infinity})})
        .padding(EdgeInsets{.top = 9, .leading = 12, .bottom = 9, .trailing = 12})
        .frame(FrameSpec{.maxWidth = infinity})
        .background(shape, ZunoTheme::panelElevated())
        .overlay(Shape(shape).stroke(ZunoTheme::separator().opacity(0.65), 1));
}

View ComposerView::sendButton() {
    View glyph = SystemImage("paperplane.fill")
                     .font(Font::system(16, "bold"))
                     .frame(36, 36)
                     .foregroundColor(ZunoTheme::onPrimary())
                     .background(ShapeSpec::circle(), ZunoTheme::primary());
    // Captures a copy of the callback rather than this component, and an empty callback makes the
    // tap do nothing.
    return Button(glyph, [send = inputs_.send] {
               if (send) send();
           })
        .accessibilityLabel("发送");
}

View ComposerView::inputRow(bool panelOpen) {
    const bool voice = *inputMode_ == ComposerInputMode::voice;
    View toggle = composerIconButton(voice ? "keyboard" : "mic", voice ? "切换到键盘" : "切换到语音", [this] { toggleMode(); });
    View emoji = composerIconButton("face.smiling", "表情", [this] { tapPanelButton(ComposerPanel::emoji); });
    // The draft alone decides this, not the mode: with text in the draft the send button shows
    // even beside the hold button. It also takes the place of the more button, though a more panel
    // that is already open stays open. Picking an emoji into an empty draft swaps the plus for
    // send.
    View trailing = draftHasText(inputs_.draft.get())
                        ? sendButton()
                        : composerIconButton("plus", "更多", [this] { tapPanelButton(ComposerPanel::more); });
    return HStack(StackOptions{.spacing = 8}, {toggle, composerField(), emoji, trailing})
        .padding(Edges::horizontal, 14)
        .padding(Edges::top, 11)
        .padding(Edges::bottom, panelOpen ? 10 : 6);
}

View ComposerView::openPanel(ComposerPanel panel) {
    if (panel == ComposerPanel::more)
        return MoreActionsPanel{[this](MoreAction action) {
                   // The handler runs while the panel is still open, and the close comes last. A
                   // panel that the handler opened itself would therefore be closed again by the
                   // next line.
                   if (inputs_.openAction) inputs_.openAction(action);
                   inputs_.activePanel.set(std::nullopt);
               }}
            .body();
    // Neither callback closes the panel, so several emoji or stickers can be picked in a row.
    return EmojiPanel::make({inputs_.store, *recentEmojis_, [this](const std::string& e) { selectEmoji(e); },
                             [this](const StickerAsset& s) {
                                 if (inputs_.sendSticker) inputs_.sendSticker(s);
                             }});
}

View ComposerView::body() {
    // Read once, so the row's bottom padding, the panel below it and the safe-area fill all follow
    // the same value within one pass.
    const auto panel = inputs_.activePanel.get();
    Children column{inputRow(panel.has_value())};
    if (panel) column.push_back(openPanel(*panel));
    View fill = ColorView(ZunoTheme::panel().opacity(0.94));
    // Without a panel the bar's colour runs on under the home indicator.
    if (!panel) fill = fill.ignoresSafeArea();
    // The bar spans the screen whatever its field holds: in voice mode the hold button alone.
    return VStack(StackOptions{.spacing = 0}, std::move(column))
        .frame(FrameSpec{.maxWidth = infinity})
        .buttonStyle("plain")
        .tint(ZunoTheme::primary())
        .background(fill)
        .overlay(Rectangle().fill(ZunoTheme::separator()).frame(FrameSpec{.height = 1, .maxWidth = infinity}),
                 Alignment::top)
        .accessibilityIdentifier("Composer");
}

} // namespace zuno

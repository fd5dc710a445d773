/*
 * Draws one post of the feed and handles its actions: open, like, comment and delete. body stacks
 * author, text, topic, media grid and footer beside the avatar, then adds the action panel, the
 * comment field and the social panel as their flags allow. The footer's buttons only flip state:
 * one shows the action panel, the other asks for the delete confirmation that body attaches. Store
 * work is started detached on the main executor, so no handler waits for its result.
 */
#include "app/Moments/MomentRow.hpp"

#include "app/Moments/MediaGrid.hpp"
#include "app/Moments/MomentAvatar.hpp"
#include "app/Moments/MomentPalette.hpp"
#include "app/Moments/MomentSocialPanel.hpp"
#include "app/Moments/MomentTileAdapter.hpp"
#include "app/Moments/MomentTime.hpp"
#include "app/Moments/MomentsStore.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

using namespace ui;

namespace {

// Shared by the action panel and its arrow, so the two read as one shape.
const Color& panelColor() {
    static const Color c = Color::rgb(0.16, 0.17, 0.19);
    return c;
}

} // namespace

// The id comes from the post, not from its place in the list, so a row stays matched to its post
// when others are added or removed. One callback constructs the row, the other hands new input to
// an existing one.
View MomentRow::make(Input input) {
    const auto id = "MomentRow-" + std::to_string(input.moment.id);
    return child<MomentRow>([input] { return std::make_shared<MomentRow>(input); }, [input](MomentRow& r) { r.configure(input); }).id(id);
}

// Reached from the send button and from the keyboard's submit. Only the button is disabled for
// blank text, so the check here is what stops a blank submit, and it leaves the field open.
void MomentRow::sendComment() {
    const std::string text(unicode::trimmed(*commentText_));
    if (text.empty()) return;
    if (in_.store) spawnDetached(mainExecutor(), in_.store->postComment(in_.moment.id, text), "[MomentRow]");
    // Clears and closes the field at once, without waiting for the post to finish; the text to
    // send was copied out beforehand.
    commentText_ = "";
    showingCommentField_ = false;
}

// The name opens the detail page when a handler is given. The spacer takes the rest of the line,
// so the empty space beside the name is not part of the tap target.
View MomentRow::header() {
    return HStack(StackOptions{.spacing = 8, .alignment = Alignment::top},
                  {Text(in_.moment.author)
                       .font(Font::system(15.5, "semibold"))
                       .foregroundColor(NativeMomentColors::linkText())
                       .lineLimit(1)
                       .contentShape(ShapeSpec::rectangle())
                       .onTapGesture([open = in_.openDetail] {
                           if (open) open();
                       })
                       .accessibilityIdentifier("MomentAuthor-" + std::to_string(in_.moment.id)),
                   Spacer()});
}

// Lays out time, then the location if there is one, then delete for the user's own post; the
// spacer pushes the action button to the far edge. The button handlers capture this directly, so
// they must not run after the row is gone.
View MomentRow::footer() {
    const auto& m = in_.moment;
    const auto secondary = NativeMomentColors::secondaryText();
    Children items{in_.time.label(m.createdAt, Font::system(13), secondary, "MomentTime-" + std::to_string(m.id))};
    if (m.location)
        items.push_back(Text(*m.location).font(Font::system(13)).foregroundColor(secondary).lineLimit(1).onTapGesture([open = in_.openDetail] {
            if (open) open();
        }));
    // The button only raises the flag. The deletion itself starts from the confirmation dialog in
    // body.
    if (m.isMine)
        items.push_back(Button(Text("删除").font(Font::system(13)).foregroundColor(NativeMomentColors::linkText()),
                               [this] { confirmingDelete_ = true; })
                            .buttonStyle("plain")
                            .accessibilityIdentifier("MomentDelete-" + std::to_string(m.id)));
    items.push_back(Spacer());
    items.push_back(Button(SystemImage("ellipsis")
                               .font(Font::system(16, "bold"))
                               .foregroundColor(NativeMomentColors::linkText())
                               .frame(34, 24)
                               .background(ShapeSpec::rounded(4, true), NativeMomentColors::actionBackground()),
                           [this] { showingActionPanel_ = !*showingActionPanel_; })
                        .buttonStyle("plain")
                        .accessibilityLabel("朋友圈操作")
                        .accessibilityIdentifier("MomentActions-" + std::to_string(m.id)));
    return HStack(StackOptions{.spacing = 8}, items);
}

View MomentRow::socialActionPanel() {
    const auto& m = in_.moment;
    // Title and icon name what a tap will do, not the present state: a liked post offers the
    // cancel title with the slashed heart.
    const char* likeTitle = m.isLiked ? "取消" : "赞";
    auto store = in_.store;
    const auto id = m.id;
    // Closes the panel before starting the toggle, so the panel goes away even when there is no
    // store to call.
    View like = Button(Label(likeTitle, m.isLiked ? "heart.slash" : "heart").frame(76, 38),
                       [this, store, id] {
                           showingActionPanel_ = false;
                           if (store) spawnDetached(mainExecutor(), store->toggleLike(id), "[MomentRow]");
                       })
                    .buttonStyle("plain")
                    .foregroundColor(Color::whiteColor())
                    .accessibilityLabel(likeTitle);
    // Toggles the comment field, so a second use closes it again. revealComposer is called after
    // the flag is set and only when the field has just opened, because there is nothing to bring
    // into view on closing.
    View comment = Button(Label("评论", "bubble.right").frame(76, 38),
                          [this] {
                              showingActionPanel_ = false;
                              showingCommentField_ = !*showingCommentField_;
                              if (*showingCommentField_ && in_.revealComposer) in_.revealComposer();
                          })
                       .buttonStyle("plain")
                       .foregroundColor(Color::whiteColor())
                       .accessibilityLabel("评论");
    // The arrow hangs on the trailing edge and is moved 8 points outwards; the 10 points of
    // trailing padding leave room for it inside the row.
    View panel = HStack(StackOptions{.spacing = 0}, {like, Rectangle().fill(Color::white(1, 0.18)).frame(0.5, 20), comment})
                     .font(Font::system(14, "medium"))
                     .background(ShapeSpec::rounded(4, true), panelColor())
                     .overlay(Triangle(panelColor(), 9, 10).rotationEffect(90).offset(8, 0), Alignment::trailing)
                     .shadow(Color::black().opacity(0.18), 8, 0, 3)
                     .padding(Edges::trailing, 10);
    return HStack({Spacer(), panel}).accessibilityIdentifier("MomentActionPanel-" + std::to_string(m.id));
}

// Text goes through the binding into commentText_, which sendComment reads and clears. Blank text
// greys the send button as well as disabling it, since its colour is set here by hand.
View MomentRow::commentComposer() {
    const bool empty = unicode::isBlank(*commentText_);
    return HStack(StackOptions{.spacing = 8},
                  {TextField("评论", commentText_.binding())
                       .textFieldStyle("plain")
                       .foregroundColor(NativeMomentColors::commentInputText())
                       .tint(NativeMomentColors::linkText())
                       .padding(Edges::horizontal, 10)
                       .frame(FrameSpec{.height = 38})
                       .background(ShapeSpec::rounded(8, true), NativeMomentColors::commentInputBackground())
                       .submitLabel("send")
                       .onSubmit([this] { sendComment(); })
                       .accessibilityLabel("朋友圈评论输入")
                       .accessibilityIdentifier("MomentCommentField-" + std::to_string(in_.moment.id)),
                   Button(Text("发送").foregroundColor(empty ? NativeMomentColors::tertiaryText() : NativeMomentColors::linkText()),
                          [this] { sendComment(); })
                       .disabled(empty)
                       .accessibilityIdentifier("MomentCommentSend-" + std::to_string(in_.moment.id))})
        .font(Font::system(15))
        .padding(Edges::top, 2);
}

View MomentRow::body() {
    const auto& m = in_.moment;
    auto open = in_.openDetail;
    // Shared by the text, the topic and the avatar. It holds its own copy of the handler and does
    // nothing when none was given.
    auto tapOpen = [open] {
        if (open) open();
    };
    Children content{header()};
    if (!m.text.empty())
        content.push_back(Text(m.text)
                              .font(Font::system(15.5))
                              .lineSpacing(4)
                              .foregroundColor(NativeMomentColors::primaryText())
                              .fixedSize(false, true)
                              .contentShape(ShapeSpec::rectangle())
                              .onTapGesture(tapOpen)
                              .accessibilityIdentifier("MomentText-" + std::to_string(m.id)));
    if (m.topic)
        content.push_back(Text("#" + *m.topic).font(Font::system(15, "medium")).foregroundColor(NativeMomentColors::linkText()).onTapGesture(tapOpen));
    // The grid is added even for a post without media and gets an empty list then. A tapped tile's
    // index is passed to openMedia unchanged.
    content.push_back(MediaGrid{momentTileMedia(m.media), 9, [media = in_.openMedia](int i) {
                                    if (media) media(i);
                                }}.body());
    content.push_back(footer());
    // The two flags are independent, so both parts can show at once: reopening the action panel
    // while a comment is being written puts the panel above the field.
    if (*showingActionPanel_) content.push_back(socialActionPanel());
    if (*showingCommentField_) content.push_back(commentComposer());
    if (in_.showsSocialPanel) content.push_back(MomentSocialPanel{m}.body());

    // Copied for the delete handler, which uses only these two and not the row itself.
    auto store = in_.store;
    const auto id = m.id;
    // The separator's leading inset of 60 is the row's padding of 10, the avatar's 40 and the
    // spacing of 10, so the line starts where the text column does. Changing one of the three
    // means changing the inset too.
    return HStack(StackOptions{.spacing = 10, .alignment = Alignment::top},
                  {MomentAvatar{m.author, 40, true, store ? store->avatarURL(m.authorID) : std::nullopt}
                       .body()
                       .contentShape(ShapeSpec::rectangle())
                       .onTapGesture(tapOpen),
                   VStack(StackOptions{.spacing = 7, .alignment = Alignment::leading}, content)})
        .padding(EdgeInsets{13, 10, 12, 10})
        .overlay(Rectangle().fill(NativeMomentColors::separator()).frame(FrameSpec{.height = 0.5, .maxWidth = infinity}).padding(Edges::leading, 60),
                 Alignment::bottom)
        .accessibilityIdentifier("MomentRow-" + std::to_string(m.id))
        // The drawn row carries the anchor the feed scrolls to (the row component's own is not
        // drawn), so the page can bring an opened comment field above the tab bar.
        .id("MomentRow-" + std::to_string(m.id))
        .confirmationDialog("删除这条朋友圈？", confirmingDelete_.binding(),
                            {Button("删除", [store, id] {
                                 // Runs only once the user confirms; without a store the
                                 // confirmation has no effect.
                                 if (store) spawnDetached(mainExecutor(), store->deleteMoment(id), "[MomentRow]");
                             }, ButtonRole::destructive),
                             Button("取消", [] {}, ButtonRole::cancel)});
}

} // namespace zuno

/*
 * Shows one chat message as a row: a notice across the full width, or a bubble on its sender's
 * side. make() ties the stateful view to the message id, body() lays out the row with its
 * gestures, flash and delete alert, and bubble() stacks reply preview, content and status line.
 * swipe_ follows a reply drag from swipeChanged() to swipeEnded(), while flashOpacity_ and
 * flashPulse_ together run the highlight. What a button or menu entry does comes mostly from the
 * actions in the input.
 */
#include "app/Conversation/Bubbles/MessageBubbleView.hpp"

#include <cmath>

#include "app/Conversation/Bubbles/BubbleMenu.hpp"
#include "app/Conversation/Bubbles/BubbleShape.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "core/Crypto/PeerKeyUnconfirmed.hpp"
#include "platform/ui/Clock.hpp"
#include "platform/ui/PlatformServices.hpp"

namespace zuno {

using namespace ui;

namespace {

// Built on first use and kept for the rest of the program, so the returned reference stays valid.
const Color& failureRed() {
    static const Color c = Color::rgb(0.86, 0.18, 0.20);
    return c;
}

} // namespace

View MessageBubbleView::make(Input input) {
    // The key depends on the id alone, so a message whose text or status changes keeps its row;
    // the key is taken before input is moved from.
    const std::string key = "msg-" + std::to_string(input.message.id);
    // One input shared by the slot's two closures: a chat's redraw hands every row its input again.
    auto shared = std::make_shared<const Input>(std::move(input));
    // The first closure constructs a view from the input, the second gives an existing view the
    // new input and leaves its swipe and flash state to configure().
    return child<MessageBubbleView>([shared] { return std::make_shared<MessageBubbleView>(*shared); },
                                    [shared](MessageBubbleView& v) { v.configure(*shared); })
        .id(key);
}

// body() asks this for the icon and swipeChanged() for the tracker, so both agree on which
// messages can be answered.
bool MessageBubbleView::canSwipeReply() const { return !isNoticeKind(in_.message.kind); }

View MessageBubbleView::replyIcon() const {
    // Once the drag is far enough to count, the icon turns from tinted to solid, which shows that
    // letting go will reply.
    const bool on = swipe_->triggered();
    return SystemImage("arrowshape.turn.up.left.fill")
        .font(Font::system(15, "bold"))
        .foregroundColor(on ? ZunoTheme::onPrimary() : ZunoTheme::primary())
        .frame(30, 30)
        .background(Circle().fill(on ? ZunoTheme::primary() : ZunoTheme::primary().opacity(0.12)))
        .opacity(swipe_->iconOpacity())
        .offset(mine() ? -8 : 8, 0)
        .accessibilityHidden();
}

View MessageBubbleView::body() {
    // The closures below hold this shared pointer, so the view stays alive while a gesture or the
    // waiting flash task can still reach it.
    auto self = std::static_pointer_cast<MessageBubbleView>(shared_from_this());
    std::vector<View> row;
    if (isNoticeKind(in_.message.kind)) {
        // A notice belongs to neither side: centred across the whole row whoever it came from,
        // so a recall reads the same to its sender and its receiver.
        row.push_back(bubble());
    } else {
        std::vector<View> layered;
        // The icon goes in before the bubble and so lies beneath it; only the bubble moves with
        // the drag, which uncovers the icon.
        if (canSwipeReply()) layered.push_back(replyIcon());
        layered.push_back(bubble().offset(swipe_->offset(), 0));
        // The spacer comes first for one's own messages and last for others, which pushes the
        // bubble to the opposite side.
        if (mine()) row.push_back(Spacer(40));
        View stack = ZStack(StackOptions{.alignment = mine() ? Alignment::trailing : Alignment::leading}, layered);
        // In a group, who wrote it, above the bubble's leading edge.
        if (in_.writerName && !mine())
            stack = VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                           {Text(*in_.writerName)
                                .font(Font::caption())
                                .foregroundColor(ZunoTheme::textSecondary())
                                .lineLimit(1)
                                .padding(Edges::leading, 4)
                                .accessibilityIdentifier("BubbleWriter-" + std::to_string(in_.message.id)),
                            stack});
        row.push_back(stack);
        if (!mine()) row.push_back(Spacer(40));
    }

    // A copy lets the alert's button run the action without going through the view.
    auto deleteLocal = in_.actions.deleteLocal;
    // The row is widened first and then given a rectangular hit shape, so a drag may also start on
    // the empty part beside the bubble. The flash colour lies behind this full width too.
    return HStack(row)
        .frame(FrameSpec{.maxWidth = infinity})
        .contentShape(ShapeSpec::rectangle())
        .simultaneousGesture(DragGesture{SwipeReplyTracker::minimumDistance, [self](const DragValue& v) { self->swipeChanged(v); },
                                         [self](const DragValue&) { self->swipeEnded(); }})
        .background(RoundedRectangle(12, true).fill(Color::yellow().opacity(*flashOpacity_)))
        .onAppear([self] {
            // This covers a row that is already highlighted when it appears; onChange below covers
            // one that becomes highlighted while it is shown.
            if (self->in_.highlighted) self->triggerHighlightFlash();
        })
        .onChange(in_.highlighted,
                  [self](bool, bool now) {
                      if (now) self->triggerHighlightFlash();
                  })
        .task("flash-" + std::to_string(*flashPulse_),
              [self, pulse = *flashPulse_]() -> Task<void> {
                  // The task's id contains the pulse, so each flash starts a new task. A pulse of
                  // 0 means that no flash has been asked for yet, and there is nothing to fade.
                  if (pulse == 0) co_return;
                  co_await ui::sleep(std::chrono::milliseconds(150));
                  // Another flash during the wait has raised the pulse; this older task then stops
                  // and leaves the fading to the newer one, which gets its full 150 ms.
                  if (*self->flashPulse_ != pulse) co_return;
                  withAnimation(Animation::easeOut(0.5), [&] { self->flashOpacity_ = 0.0; });
              })
        .alert("删除本地消息？", showsDeleteConfirmation_.binding(),
               {Button("取消", [] {}, ButtonRole::cancel), Button("删除", [deleteLocal] {
                                                              if (deleteLocal) deleteLocal();
                                                          }, ButtonRole::destructive)},
               "这条消息只会从本机删除。")
        .accessibilityIdentifier("Bubble-" + std::string(messageKindRawValue(in_.message.kind)));
}

View MessageBubbleView::bubble() {
    const auto& m = in_.message;
    // A notice returns early and so has no bubble shape, reply preview, status line or context
    // menu.
    if (isNoticeKind(m.kind)) {
        return Text(m.previewText())
            .font(Font::caption())
            .multilineTextAlignment(Alignment::center)
            .foregroundColor(m.kind == MessageKind::screenCaptureNotice ? ZunoTheme::warning() : ZunoTheme::textSecondary())
            .frame(FrameSpec{.maxWidth = infinity});
    }
    std::vector<View> column;
    if (m.replyPreview)
        column.push_back(Text("\u21AA\uFE0E " + *m.replyPreview)
                             .font(Font::caption())
                             .lineLimit(1)
                             .foregroundColor(ZunoTheme::textSecondary())
                             .padding(Edges::bottom, 2)
                             .accessibilityIdentifier("BubbleReplyPreview-" + std::to_string(m.id)));
    column.push_back(messageContent());
    // With no status the column gets no entry at all, since an empty one would still add the
    // spacing of 6.
    if (auto status = statusLine()) column.push_back(*status);
    const BubbleShape shape{mine()};
    return VStack(StackOptions{.spacing = 6, .alignment = Alignment::leading}, column)
        .padding(EdgeInsets{8, 12, 8, 12})
        .foregroundColor(mine() ? ZunoTheme::onSentBubble() : ZunoTheme::textPrimary())
        .background(shape.path(), mine() ? ZunoTheme::sentBubble() : ZunoTheme::panel())
        .overlay(Shape(shape.path()).stroke(mine() ? ZunoTheme::primary().opacity(0.35) : ZunoTheme::separator().opacity(0.6), 1))
        .shadow(Color::black().opacity(0.16), 12, 0, 8)
        .contextMenu(menuItems());
}

// Gathers doubts or a delivery status, then the edited mark and the burn time, into one row. The
// result is empty when none applies, as for someone else's unedited message without doubts or burn
// time.
std::optional<View> MessageBubbleView::statusLine() const {
    const auto& m = in_.message;
    const std::string id = std::to_string(m.id);
    std::vector<View> items;
    // What the app cannot vouch for is said in place of a delivery status, for either sender.
    const auto doubts = m.doubts();
    // The first doubt's identifier has no number: for message 42 they run "DoubtStatus-42",
    // "DoubtStatus-42-1" and so on.
    for (std::size_t i = 0; i < doubts.size(); ++i)
        items.push_back(Label(std::string(doubts[i]), "exclamationmark.shield")
                            .font(Font::caption2().weighted("semibold"))
                            .foregroundColor(ZunoTheme::warning())
                            .accessibilityIdentifier("DoubtStatus-" + id + (i == 0 ? "" : "-" + std::to_string(i))));
    // The delivery status is the sender's own: someone else's message carries none.
    if (mine() && doubts.empty()) switch (m.status) {
    case MessageStatus::queued:
        items.push_back(Label(std::string(messageStatusDisplayTitle(m.status)), "clock.badge.exclamationmark")
                            .font(Font::caption2().weighted("semibold"))
                            .foregroundColor(ZunoTheme::warning())
                            .accessibilityIdentifier("QueuedStatus-" + id));
        break;
    // This is the one status that can be tapped: it is a button around the label, and without a
    // retry action the tap has no effect.
    case MessageStatus::failed: {
        auto retry = in_.actions.retry;
        // A send refused for the peer's unconfirmed key says so; a tap tries it again all the same.
        const std::string label = m.keyUnconfirmed ? PeerKeyUnconfirmed::text : "发送失败，点按重试";
        items.push_back(Button(Label(label, "arrow.clockwise.circle.fill")
                                   .font(Font::caption2().weighted("semibold"))
                                   .foregroundColor(failureRed())
                                   .padding(EdgeInsets{4, 7, 4, 7})
                                   .background(Capsule(true).fill(failureRed().opacity(0.12))),
                               [retry] {
                                   if (retry) retry();
                               })
                            .buttonStyle("plain")
                            .accessibilityLabel(m.keyUnconfirmed ? label + "，重试" : std::string("发送失败，重试"))
                            .accessibilityIdentifier("FailedStatus-" + id));
        break;
    }
    // The remaining statuses are plain text in the row's secondary colour, without symbol or
    // identifier.
    default: items.push_back(Text(std::string(m.statusTitle())).font(Font::caption2()));
    }
    // The edited mark and the burn time stand outside the status switch, so they also appear on
    // other people's messages and beside doubts.
    if (m.editedAt)
        items.push_back(Text("\u00B7 已编辑").font(Font::caption2()).foregroundColor(ZunoTheme::accent()).accessibilityIdentifier("EditedTag-" + id));
    if (m.burnAfterReadSeconds)
        items.push_back(Label(std::to_string(*m.burnAfterReadSeconds) + "s", "flame").font(Font::caption2()));
    // Checked last, because any of the parts above may have added an item.
    if (items.empty()) return std::nullopt;
    return HStack(StackOptions{.spacing = 6}, items).foregroundColor(ZunoTheme::textSecondary());
}

std::vector<View> MessageBubbleView::menuItems() {
    std::vector<View> out;
    const auto& a = in_.actions;
    // bubbleMenuItems() decides which entries appear and in what order; this loop only attaches
    // what each one does.
    for (const auto& item : bubbleMenuItems(in_.message, in_.isFavorite)) {
        std::function<void()> action;
        switch (item.action) {
        // Copying needs no action from the input: the text is captured when the menu is built. The
        // entries below it, apart from deleteLocal, run an action supplied with the input.
        case BubbleAction::copy: action = [text = in_.message.text] { Pasteboard::general().setString(text); }; break;
        case BubbleAction::retry: action = a.retry; break;
        case BubbleAction::recall: action = a.recall; break;
        case BubbleAction::edit: action = a.requestEdit; break;
        case BubbleAction::reply: action = a.reply; break;
        case BubbleAction::forward: action = a.forward; break;
        case BubbleAction::favorite: action = a.favorite; break;
        case BubbleAction::addSticker: action = a.addSticker; break;
        case BubbleAction::deleteLocal: {
            auto self = std::static_pointer_cast<MessageBubbleView>(shared_from_this());
            // Choosing the entry deletes nothing yet. It raises the flag that opens the alert in
            // body(), and the deleteLocal action runs only from that alert's confirming button.
            action = [self] { self->showsDeleteConfirmation_ = true; };
            break;
        }
        }
        // An entry whose action is unset still appears, but choosing it does nothing.
        View b = Button(item.title, item.symbol, [action] {
            if (action) action();
        }, item.destructive ? ButtonRole::destructive : ButtonRole::none);
        if (!item.accessibilityID.empty()) b = b.accessibilityIdentifier(item.accessibilityID);
        out.push_back(b);
    }
    return out;
}

void MessageBubbleView::swipeChanged(const DragValue& v) {
    // A rightward drag from the left edge is the chat screen's back swipe.
    const bool yields = v.startX <= backSwipeEdge && v.translationX > 0;
    // The tracker's answer is carried out of the closure in this variable, so the haptic comes
    // after the state has been updated.
    bool haptic = false;
    swipe_.modify([&](SwipeReplyTracker& t) { haptic = t.change(v.translationX, v.translationY, mine(), canSwipeReply(), yields); });
    if (haptic) Haptics::impact("light");
}

// Ends the drag in the tracker inside an animation, so the bubble glides back to rest instead of
// jumping. The answer to whether the drag counted as a reply is read afterwards, which relies on
// both closures having run by then.
void MessageBubbleView::swipeEnded() {
    bool reply = false;
    withAnimation(Animation::spring(0.28, 0.82, 0), [&] { swipe_.modify([&](SwipeReplyTracker& t) { reply = t.end(); }); });
    if (reply) {
        // The focus is dropped before the reply action runs; in the reverse order, a field focused
        // by that action would lose its focus again.
        resignAllFocus();
        call(in_.actions.reply);
    }
}

// Shows the tint at once at 0.35, then raises the pulse. The new pulse gives the task in body() a
// new id, and that task waits 150 ms and fades the tint over 0.5 s. Without the raised pulse no
// new task would start, and the tint of a repeated flash would stay.
void MessageBubbleView::triggerHighlightFlash() {
    flashOpacity_ = 0.35;
    flashPulse_ = *flashPulse_ + 1;
}

} // namespace zuno

/*
 * Shows one post with its actions, likes and comments, and the two pages reached from it: the list
 * of likers and a single comment with a reply field. The screens hold ids instead of posts,
 * observe the store and look the post up again whenever they build their body, so a changed post
 * shows its new state and a removed one leads to a placeholder. Likes and comments are sent as
 * detached tasks on the main executor, and navigation goes through string entries given to the
 * push callback. What is being typed, the reply target and the open media preview are local state
 * of the screens.
 */
#include "app/Moments/MomentDetailScreen.hpp"

#include "app/Moments/MomentAvatar.hpp"
#include "app/Moments/MomentChrome.hpp"
#include "app/Moments/MomentMediaPreviewScreen.hpp"
#include "app/Moments/MomentPalette.hpp"
#include "app/Moments/MomentRow.hpp"
#include "app/Moments/MomentSocialPanel.hpp"
#include "app/Moments/MomentTileAdapter.hpp"
#include "app/Moments/MomentsStore.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

using namespace ui;
using moments::Moment;
using moments::MomentComment;

std::string momentReplyText(const std::string& author, const std::string& text) { return "回复 " + author + "：" + text; }

View MomentDetailActions(const Moment& moment, std::shared_ptr<moments::MomentsStore> store, std::function<void()> reply,
                         MomentPagePush push) {
    // The button callbacks run after this function has returned, so they capture the id, the store
    // and the callbacks by value and not the reference to the post. An empty store or callback
    // turns the tap into a no-op.
    const auto id = moment.id;
    View like = Button(Label(moment.isLiked ? "取消" : "赞", moment.isLiked ? "heart.fill" : "heart"), [store, id] {
        if (store) spawnDetached(mainExecutor(), store->toggleLike(id), "[MomentDetail]");
    });
    View comment = Button(Label("评论", "bubble.right"), [reply] {
        if (reply) reply();
    });
    Children actions{like, comment};
    // A post whose visibility the server did not tell shows none.
    if (moment.visibility)
        actions.push_back(Button(Label(std::string(moments::title(*moment.visibility)), "eye"),
                                 [push, id] {
                                     // For a post with id 42 the entry is "visibility-42".
                                     if (push) push("visibility-" + std::to_string(id));
                                 })
                              .accessibilityIdentifier("MomentDetailVisibility"));
    actions.push_back(Spacer());
    return HStack(StackOptions{.spacing = 24}, std::move(actions))
        .buttonStyle("plain")
        .font(Font::system(14, "medium"))
        .foregroundColor(NativeMomentColors::linkText());
}

// Only the look of the line; the tap that opens the album is added by the detail page, which wraps
// it in a button. A post without a location shows a fixed friend label in its place.
View MomentAuthorHeader(const Moment& moment, const std::optional<std::string>& avatarURL) {
    return HStack(StackOptions{.spacing = 12},
                  {MomentAvatar{moment.author, 52, false, avatarURL}.body(),
                   VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading},
                          {Text(moment.author).font(Font::headline()).foregroundColor(NativeMomentColors::linkText()),
                           Text(moment.location.value_or("Zunora 好友")).font(Font::caption()).foregroundColor(NativeMomentColors::secondaryText())}),
                   Spacer(), SystemImage("chevron.right").font(Font::caption().weighted("bold")).foregroundColor(NativeMomentColors::secondaryText())});
}

View MomentMissingView() {
    return MomentChrome{"详情"}.wrap(VStack(StackOptions{.spacing = 10},
                                           {SystemImage("exclamationmark.circle").font(Font::title2()).foregroundColor(NativeMomentColors::secondaryText()),
                                            Text("动态已不存在").font(Font::headline()).foregroundColor(NativeMomentColors::secondaryText())})
                                        .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity}));
}

// The first callback creates the screen, the second hands new input to one that already exists.
// Going through configure replaces the input alone, so a half-typed comment and the reply target
// survive when the parent builds its view again.
View MomentDetailScreen::make(Input input) {
    return child<MomentDetailScreen>([input] { return std::make_shared<MomentDetailScreen>(input); },
                                     [input](MomentDetailScreen& s) { s.configure(input); });
}

MomentDetailScreen::MomentDetailScreen(Input input) : in_(std::move(input)) {
    // This is where the observation is set up; configure does not repeat it, so later inputs are
    // expected to bring the same store.
    if (in_.store) observe(*in_.store);
}

// Text made up of whitespace alone does not count. This drives the colour and the disabled state
// of the send button, while sendComment does its own check because the keyboard's send key does
// not go through the button.
bool MomentDetailScreen::canSendComment() const { return !unicode::isBlank(*commentText_); }

// Sends the trimmed text as a comment of the post, with the answered author's name in front when a
// reply target is set. The outgoing text is complete before the field and the target are cleared,
// since it is built from both. Clearing happens at once, without waiting for the store to finish.
void MomentDetailScreen::sendComment() {
    const std::string text(unicode::trimmed(*commentText_));
    if (text.empty() || !in_.store) return;
    std::string outgoing = text;
    // The target is a name, not a comment id. The prefix is added only while the post still has a
    // comment by that author; if the last one has gone, the text goes out as a plain comment.
    if (const auto& target = *replyingTo_)
        if (auto moment = in_.store->moment(in_.momentID))
            for (const auto& c : moment->comments)
                if (c.author == *target) {
                    outgoing = momentReplyText(c.author, text);
                    break;
                }
    spawnDetached(mainExecutor(), in_.store->postComment(in_.momentID, outgoing), "[MomentDetail]");
    commentText_ = "";
    replyingTo_ = std::nullopt;
    commentFocused_.set(std::nullopt);
}

View MomentDetailScreen::commentBar() {
    const bool canSend = canSendComment();
    // The first star reads the state, the second the name inside the optional. The placeholder is
    // thus the visible sign of whether the next text answers someone or addresses the post.
    const std::string placeholder = *replyingTo_ ? "回复 " + **replyingTo_ : "评论";
    return HStack(StackOptions{.spacing = 8},
                  {TextField(placeholder, commentText_.binding())
                       .focused(commentFocused_.binding(), true)
                       .autocapitalizationNever()
                       .submitLabel("send")
                       .onSubmit([this] { sendComment(); })
                       .font(Font::system(16))
                       .padding(Edges::horizontal, 12)
                       .frame(FrameSpec{.height = 38})
                       .foregroundColor(NativeMomentColors::commentInputText())
                       .tint(NativeMomentColors::linkText())
                       .background(ShapeSpec::rounded(8, true), NativeMomentColors::commentInputBackground())
                       .accessibilityLabel("朋友圈评论输入")
                       .accessibilityIdentifier("MomentDetailCommentField"),
                   Button(Text("发送").font(Font::system(16, "medium")).foregroundColor(canSend ? NativeMomentColors::linkText() : NativeMomentColors::tertiaryText()),
                          [this] { sendComment(); })
                       .disabled(!canSend)
                       .accessibilityIdentifier("MomentDetailCommentSend")})
        .padding(EdgeInsets{8, 10, 8, 10})
        .background(NativeMomentColors::navigationBackground())
        .overlay(Rectangle().fill(NativeMomentColors::separator()).frame(FrameSpec{.height = 0.5, .maxWidth = infinity}), Alignment::top);
}

View MomentDetailScreen::socialBlock(const Moment& m) {
    // The names decide here, not the counter: a post with a like count but neither names nor
    // comments shows no block.
    if (m.comments.empty() && m.likedBy.empty()) return EmptyView();
    auto push = in_.push;
    const auto id = m.id;
    // The number comes from the post's like counter, not from the length of the name list. With
    // comments and no likes the row still appears and shows 0.
    Children parts{Button(HStack(StackOptions{.spacing = 8}, {Text("❤").font(Font::system(13, "semibold")),
                                                               Text(std::to_string(m.likes)).lineLimit(2), Spacer(),
                                                               SystemImage("chevron.right").font(Font::system(12, "semibold"))})
                              .font(Font::system(14, "medium"))
                              .foregroundColor(NativeMomentColors::linkText())
                              .padding(Edges::vertical, 9),
                          [push, id] {
                              if (push) push("likes-" + std::to_string(id));
                          })
                       .buttonStyle("plain")
                       .accessibilityLabel("❤ " + std::to_string(m.likes))
                       .accessibilityIdentifier("MomentDetailLikes")};
    // The line separates likes from comments, so it needs a comment below it and a like above it,
    // known either by name or by count.
    if (!m.comments.empty() && (!m.likedBy.empty() || m.likes > 0))
        parts.push_back(Rectangle().fill(NativeMomentColors::socialSeparator()).frame(FrameSpec{.height = 0.5, .maxWidth = infinity}));
    for (const auto& c : m.comments) {
        // The tap can come long after the loop has moved on, so the comment's id and author are
        // copied into the callback. It both prepares the input bar for an answer to this author
        // and opens the comment's own page, for example "thread-42-7" for comment 7 of post 42.
        View entry = Button(MomentDetailCommentRow{c, in_.time}.body(),
                            [this, push, id, commentID = c.id, author = c.author] {
                                replyingTo_ = author;
                                commentFocused_.set(true);
                                if (push) push("thread-" + std::to_string(id) + "-" + std::to_string(commentID));
                            })
                         .buttonStyle("plain")
                         .accessibilityIdentifier("MomentDetailComment-" + std::to_string(c.id));
        // Keying the entry by comment id ties its identity to the comment and not to its position,
        // which shifts when an earlier comment is added or removed.
        entry->rekey(std::to_string(c.id));
        parts.push_back(entry);
    }
    return VStack(StackOptions{.spacing = 0, .alignment = Alignment::leading}, parts)
        .padding(Edges::horizontal, 10)
        .background(NativeMomentColors::socialBackground())
        .padding(EdgeInsets{4, 60, 0, 12});
}

View MomentDetailScreen::body() {
    auto moment = in_.store ? in_.store->moment(in_.momentID) : std::nullopt;
    // Past this check the store is known to be set, because a post can only have come from it. The
    // code below therefore uses the store without testing it again.
    if (!moment) return MomentMissingView();
    const Moment m = *moment;
    auto store = in_.store;
    auto push = in_.push;
    // The entry carries the author's id and then the name, as in "album-7-A" for author A with id
    // 7.
    View author = Button(MomentAuthorHeader(m, store->avatarURL(m.authorID)),
                         [push, entry = "album-" + std::to_string(m.authorID) + "-" + m.author] {
                             if (push) push(entry);
                         })
                      .buttonStyle("plain")
                      .padding(Edges::horizontal, 12)
                      .padding(Edges::vertical, 10)
                      .accessibilityIdentifier("MomentAuthorHeader");
    // The page lists the likes and comments under the actions, each once.
    View row = MomentRow::make({.moment = m,
                                .store = store,
                                .openMedia =
                                    [this, m](int index) {
                                        // Filling this state is what opens the full-screen preview
                                        // below. The callback holds its own copy of the post, so
                                        // the tapped index matches the media list that was on
                                        // screen when the row was built.
                                        previewSelection_ = MomentMediaPreviewSelection(momentTileMedia(m.media), index, m.text);
                                    },
                                .time = in_.time,
                                .showsSocialPanel = false});
    View actions = MomentDetailActions(m, store,
                                       [this] {
                                           // Commenting from the action row addresses the post
                                           // itself, so a target left from an earlier tap on a
                                           // comment has to be dropped before the input gets the
                                           // focus.
                                           replyingTo_ = std::nullopt;
                                           commentFocused_.set(true);
                                       },
                                       push)
                       .padding(Edges::horizontal, 60)
                       .padding(Edges::vertical, 8);
    View column = ScrollView({VStack(StackOptions{.spacing = 0}, {author, row, actions, socialBlock(m)}).padding(Edges::bottom, 72)})
                      .background(NativeMomentColors::background());
    // The binding works in both directions: a value in it presents the cover, and the preview's
    // close callback sets it back to nothing, which dismisses it.
    auto preview = previewSelection_.binding();
    return MomentChrome{"详情"}
        .wrapPinned(column, commentBar())
        .fullScreenCover(preview, [](const MomentMediaPreviewSelection& s) { return s.id; },
                         [preview](const MomentMediaPreviewSelection& s) {
                             return MomentMediaPreviewScreen::make({s.media, s.index, s.title, [preview] { preview.set(std::nullopt); }});
                         })
        .accessibilityIdentifier("MomentDetailScreen");
}

MomentLikesScreen::MomentLikesScreen(std::int64_t momentID, std::shared_ptr<moments::MomentsStore> store)
    : momentID_(momentID), store_(std::move(store)) {
    if (store_) observe(*store_);
}

View MomentLikesScreen::body() {
    auto moment = store_ ? store_->moment(momentID_) : std::nullopt;
    Children rows;
    // A missing store, a removed post and a post nobody liked all end in the same "no likes yet"
    // text.
    if (moment && !moment->likedBy.empty()) {
        // The name serves as row key and as label, so the list relies on the names within one post
        // being distinct. The avatars are built from the name alone, without a picture URL.
        rows.push_back(ForEach(moment->likedBy, [](const std::string& name) { return name; }, [](const std::string& name) {
            return HStack(StackOptions{.spacing = 12}, {MomentAvatar{name, 38, true}.body(),
                                                        Text(name).foregroundColor(NativeMomentColors::primaryText()), Spacer(),
                                                        SystemImage("heart.fill").foregroundColor(NativeMomentColors::likeText())})
                .accessibilityIdentifier("MomentLiker-" + name);
        }));
    } else {
        rows.push_back(Text("还没有点赞").foregroundColor(NativeMomentColors::secondaryText()));
    }
    return MomentChrome{"点赞"}
        .wrap(List(rows).listStyle("plain").scrollContentBackgroundHidden())
        .accessibilityIdentifier("MomentLikesScreen");
}

MomentCommentThreadScreen::MomentCommentThreadScreen(std::int64_t momentID, std::int64_t commentID,
                                                     std::shared_ptr<moments::MomentsStore> store, MomentTimeReading time)
    : momentID_(momentID), commentID_(commentID), store_(std::move(store)), time_(std::move(time)) {
    if (store_) observe(*store_);
}

// Searches the current comments of the post and returns a copy, so the result stays valid when the
// store changes afterwards. It is empty when the store, the post or the comment is gone, and
// callers need not tell these cases apart.
std::optional<MomentComment> MomentCommentThreadScreen::comment() const {
    auto moment = store_ ? store_->moment(momentID_) : std::nullopt;
    if (!moment) return std::nullopt;
    for (const auto& c : moment->comments)
        if (c.id == commentID_) return c;
    return std::nullopt;
}

// Looks the comment up again at the moment of sending. If it has disappeared since the page was
// drawn, nothing is sent and the typed text stays in the field. Unlike sendComment, this puts the
// author's name in front of every text it sends, because the page exists to answer that one
// comment.
void MomentCommentThreadScreen::send() {
    const std::string text(unicode::trimmed(*replyText_));
    auto shown = comment();
    if (text.empty() || !shown || !store_) return;
    spawnDetached(mainExecutor(), store_->postComment(momentID_, momentReplyText(shown->author, text)), "[MomentThread]");
    replyText_ = "";
}

View MomentCommentThreadScreen::body() {
    auto shown = comment();
    // The reply section is built only along with the comment, so the author's name in its
    // placeholder can be read without a further check. Once the comment is gone, the field
    // disappears together with it.
    View list = !shown ? List({Text("评论已不存在").foregroundColor(NativeMomentColors::secondaryText())})
                       : List({Section({MomentCommentRow{*shown, time_}.body().listRowBackground(NativeMomentColors::background())}, Text("原评论")),
                               Section({HStack({TextField("回复 " + shown->author, replyText_.binding()).accessibilityIdentifier("MomentThreadReplyField"),
                                                Button("发送", [this] { send(); })
                                                    .disabled(unicode::isBlank(*replyText_))
                                                    .accessibilityIdentifier("MomentThreadReplySend")})
                                            .listRowBackground(NativeMomentColors::background())},
                                       Text("回复"))});
    return MomentChrome{"评论详情"}
        .wrap(list.listStyle("plain").scrollContentBackgroundHidden())
        .accessibilityIdentifier("MomentCommentThreadScreen");
}

} // namespace zuno

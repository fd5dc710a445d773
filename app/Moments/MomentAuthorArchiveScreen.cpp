/*
 * Draws one author's album from posts the store already holds, with a cover header above a list of
 * tappable rows. body() reads the album afresh on each build, hands it to header() for the summary
 * line and makes a row per post, whose tap pushes a "detail-" route. The page's task runs
 * loadAuthor(), which asks the store for profile and cover; the page observes the store, from
 * which header() reads name, avatar and cover.
 */
#include "app/Moments/MomentAuthorArchiveScreen.hpp"

#include "app/Conversation/Bubbles/PictureCache.hpp"
#include "app/Moments/MediaGrid.hpp"
#include "app/Moments/MomentAvatar.hpp"
#include "app/Moments/MomentChrome.hpp"
#include "app/Moments/MomentPalette.hpp"
#include "app/Moments/MomentTileAdapter.hpp"
#include "app/Moments/MomentTime.hpp"
#include "app/Moments/MomentsStore.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;
using moments::Moment;

View MomentArchiveRow(const Moment& moment, const MomentTimeReading& time) {
    // Only the first media item is shown. A post without media gets a text symbol in the same 58
    // by 58 frame, so the text column starts at the same place in both kinds of row.
    View thumbnail = !moment.media.empty()
                         ? MomentMediaTile(momentTileMedia(moment.media.front())).frame(58, 58)
                         : ZStack({RoundedRectangle(8).fill(ZunoTheme::panelElevated()),
                                   SystemImage("text.alignleft").foregroundColor(ZunoTheme::textSecondary())})
                               .frame(58, 58);
    return HStack(StackOptions{.spacing = 12},
                  {thumbnail, VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading},
                                     {Text(moment.text.empty() ? "媒体动态" : moment.text).lineLimit(2).foregroundColor(NativeMomentColors::primaryText()),
                                      time.label(moment.createdAt, Font::caption(), NativeMomentColors::secondaryText(),
                                                 "MomentArchiveTime-" + std::to_string(moment.id),
                                                 [visibility = moment.visibility](std::string words) {
                                                     // A post without a visibility shows the time words
                                                     // alone; otherwise the title follows them, as in "5
                                                     // 分钟前 · " and then the title. The closure copies
                                                     // just the visibility, so it does not depend on the
                                                     // moment outliving the call.
                                                     return visibility ? words + " · " + std::string(moments::title(*visibility)) : words;
                                                 })})})
        .accessibilityIdentifier("MomentArchiveRow-" + std::to_string(moment.id));
}

View momentArchiveSummary(const std::vector<Moment>& album, const MomentTimeReading& time) {
    const auto count = std::to_string(album.size());
    // An empty album has no front() to read a time from, so this fixed line stands in, with a
    // count of 0.
    if (album.empty())
        return Text(count + " 条动态 · 最近更新 刚刚")
            .font(Font::caption())
            .foregroundColor(Color::white(1, 0.86))
            .accessibilityIdentifier("MomentArchiveSummary");
    // front() is taken as the latest post, so the album must arrive newest first.
    return time.label(album.front().createdAt, Font::caption(), Color::white(1, 0.86), "MomentArchiveSummary",
                      [count](std::string words) { return count + " 条动态 · 最近更新 " + words; });
}

// Profile first, then cover; once per page, also after a failed load.
Task<void> MomentAuthorArchiveScreen::loadAuthor(std::shared_ptr<MomentAuthorArchiveScreen> self) {
    if (self->hasLoadedCover_ || self->in_.authorID <= 0) co_return;
    // Set before the first co_await, so a second start of the task while the first is suspended
    // returns at the check above. An authorID of 0 or less returns earlier and leaves the flag
    // unset.
    self->hasLoadedCover_ = true;
    // Copied out of in_ because configure() may replace it while a load is suspended; both loads
    // then use the same store and author.
    auto store = self->in_.store;
    const auto authorID = self->in_.authorID;
    co_await store->loadUserProfile(authorID);
    co_await store->loadMomentCover(authorID);
}

// The first closure builds the component, and the second hands new input to one that already
// exists, which keeps its hasLoadedCover_ flag.
View MomentAuthorArchiveScreen::make(Input input) {
    return child<MomentAuthorArchiveScreen>([input] { return std::make_shared<MomentAuthorArchiveScreen>(input); },
                                            [input](MomentAuthorArchiveScreen& s) { s.configure(input); });
}

MomentAuthorArchiveScreen::MomentAuthorArchiveScreen(Input input) : in_(std::move(input)) {
    if (in_.store) observe(*in_.store);
}

View MomentAuthorArchiveScreen::header(const std::vector<Moment>& album) {
    const auto name = in_.store->displayName(in_.authorID, in_.author);
    const auto cover = in_.store->momentCoverPreviewDataFor(in_.authorID);
    std::optional<Picture> picture;
    if (cover) picture = decodePicture(*cover);
    // A missing cover and one that fails to decode both end in the gradient, which takes the same
    // 178-high band.
    View band = picture ? ImageFromBytes(picture->bytes).resizable().scaledToFill().accessibilityIdentifier("MomentArchiveCover")
                        : LinearGradient({ZunoTheme::sentBubble(), ZunoTheme::panelElevated()}, Alignment::topLeading, Alignment::bottomTrailing);
    // The dark fade is 96 high and aligned to the bottom of the 178-high band, so it starts 82
    // below the top and lies behind the white name and summary.
    View background = ZStack(StackOptions{.alignment = Alignment::bottom},
                             {band.frame(FrameSpec{.height = 178, .maxWidth = infinity}).clipped(),
                              LinearGradient({Color::clear(), Color::black().opacity(0.34)}, Alignment::top, Alignment::bottom)
                                  .frame(FrameSpec{.height = 96, .maxWidth = infinity})})
                          .frame(FrameSpec{.height = 178, .maxWidth = infinity});
    // At size 72 and square, the avatar's corner radius is max(4, 0.08 × 72) = 5.76, close to the
    // 5 of the panel behind it.
    View identity = HStack(StackOptions{.spacing = 12, .alignment = Alignment::bottom},
                           {MomentAvatar{name, 72, true, in_.store->avatarURL(in_.authorID)}.body().background(
                                RoundedRectangle(5, true).fill(ZunoTheme::panelElevated())),
                            VStack(StackOptions{.spacing = 5, .alignment = Alignment::leading},
                                   {Text(name)
                                        .font(Font::title2().weighted("bold"))
                                        .foregroundColor(Color::whiteColor())
                                        .shadow(Color::black().opacity(0.32), 2, 0, 1)
                                        .accessibilityIdentifier("MomentArchiveName"),
                                    momentArchiveSummary(album, in_.time).shadow(Color::black().opacity(0.28), 2, 0, 1)}),
                            Spacer()})
                        .padding(14);
    return ZStack(StackOptions{.alignment = Alignment::bottomLeading}, {background, identity});
}

View MomentAuthorArchiveScreen::body() {
    auto store = in_.store;
    const auto album = store->momentsByAuthorID(in_.authorID);
    auto push = in_.push;
    Children rows;
    for (const auto& m : album) {
        // The tap closure keeps only the id and a copy of push, not a reference into album, which
        // is a local of this call.
        const auto id = m.id;
        View row = Button(MomentArchiveRow(m, in_.time), [push, id] {
                       if (push) push("detail-" + std::to_string(id));
                   })
                       .buttonStyle("plain")
                       .listRowBackground(NativeMomentColors::background());
        row->rekey(std::to_string(m.id));
        rows.push_back(row);
    }
    auto self = std::static_pointer_cast<MomentAuthorArchiveScreen>(shared_from_this());
    // The header sits in its own section with empty row insets, so the cover is not indented like
    // the post rows. The list hides its own background because MomentChrome paints the page
    // colour.
    View list = List({Section({header(album).listRowInsets(EdgeInsets{}).listRowBackground(NativeMomentColors::background())}),
                      Section(rows, Text("相册"))})
                    .listStyle("plain")
                    .scrollContentBackgroundHidden();
    // The task closure holds a shared pointer to the page and passes it on to the coroutine, which
    // keeps the page alive until the loads end.
    return MomentChrome{"个人相册"}
        .wrap(list)
        .accessibilityIdentifier("MomentAuthorArchiveScreen")
        .task([self] { return loadAuthor(self); });
}

} // namespace zuno

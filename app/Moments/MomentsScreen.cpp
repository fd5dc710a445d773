/*
 * Builds the feed page and keeps its store in step with the session. Each body() pass picks up the
 * current session; the appear, timer and change hooks hand it to the store and start loads as
 * detached tasks on the main executor, whose results come back through the observed store and not
 * as return values. Taps change the path, sheet and preview states, and destination() turns a path
 * entry back into a page. Wiring comes before the first load, so that the loads start on a store
 * already tied to the session.
 */
#include "app/Moments/MomentsScreen.hpp"

#include "app/App/ZunoSession.hpp"
#include "app/Me/MeModels.hpp"
#include "app/Moments/MomentChrome.hpp"
#include "app/Moments/MomentCoverImage.hpp"
#include "app/Moments/MomentCoverLabel.hpp"
#include "app/Moments/MomentComposeScreen.hpp"
#include "app/Moments/MomentAuthorArchiveScreen.hpp"
#include "app/Moments/MomentDetailScreen.hpp"
#include "app/Moments/MomentVisibilityScreen.hpp"
#include "app/Moments/MomentMediaPreviewScreen.hpp"
#include "app/Moments/MomentPalette.hpp"
#include "app/Moments/MomentRow.hpp"
#include "app/Moments/MomentTileAdapter.hpp"
#include "app/Moments/MomentsSessionWiring.hpp"
#include "app/Moments/MomentsStore.hpp"
#include "app/Conversation/LocalFlows/PickedItemImport.hpp"
#include "platform/async/Background.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/ProcessInfo.hpp"

namespace zuno {

using namespace ui;
using moments::MomentsStore;

namespace {

// Gives 0 when there is no session, so callers need no null check of their own.
std::int64_t viewerOf(const std::shared_ptr<ZunoSession>& session) { return session ? moments::momentsUserID(*session) : 0; }

// The steps run one after another, and the viewer is asked for again before the cover, so a user
// id that arrives during the feed load is used there. The pointers are taken by value because the
// coroutine outlives the call that started it.
Task<void> loadAll(std::shared_ptr<MomentsStore> store, std::shared_ptr<ZunoSession> session) {
    co_await store->loadUserProfile(viewerOf(session));
    co_await store->loadFeed(true);
    co_await store->loadMomentCover(viewerOf(session));
}

// Leaves the feed alone: this is the reload for a changed account or token, where loadAll() is for
// the first appearance.
Task<void> loadProfileAndCover(std::shared_ptr<MomentsStore> store, std::shared_ptr<ZunoSession> session) {
    co_await store->loadUserProfile(viewerOf(session));
    co_await store->loadMomentCover(viewerOf(session));
}

// The picked cover's bytes are read, decoded, bounded and encoded away from the main executor.
Task<void> uploadPickedCover(std::shared_ptr<MomentsStore> store, std::filesystem::path file) {
    // The lambda holds its own copy of the path, since it runs on another thread. The result is
    // either a failure with a text to show or the finished bytes.
    auto preparing = runInBackground([file] { return prepareMomentCover(pickedItems::readFile(file)); });
    auto prepared = co_await std::move(preparing);
    if (auto* failure = std::get_if<MomentCoverFailure>(&prepared)) {
        // A cover that could not be prepared leaves its reason in the store, and no upload is
        // started.
        store->setMomentCoverSelectionError(failure->text);
        co_return;
    }
    // Taking the bytes out of the variant relies on the failure case having returned above.
    co_await store->setMomentCoverImage(std::move(std::get<Bytes>(prepared)), "image/jpeg", "jpg");
}

#ifdef ZUNO_TEST_HOOKS
// An unset variable compares unequal, and so does any value other than exactly "1".
bool uiTestButtons() { return processInfo::environment("ZUNO_UITESTS") == std::optional<std::string>("1"); }

Task<void> publishTestMoment(std::shared_ptr<MomentsStore> store) {
    // Goes through the store's draft as the compose sheet does, so a draft text already there is
    // replaced.
    store->draftText = processInfo::environment("ZUNO_UITEST_MOMENT_TEXT").value_or("UI测试互动动态");
    (void)co_await store->publish(false);
}

Task<void> uploadTestCover(std::shared_ptr<MomentsStore> store) {
    auto painting = runInBackground([] { return testMomentCoverData(); });
    auto data = co_await std::move(painting);
    if (!data) co_return;
    co_await store->setMomentCoverImage(std::move(*data), "image/jpeg", "jpg");
}
#endif

} // namespace

std::chrono::steady_clock::duration MomentsScreen::defaultRefreshInterval() {
#ifdef ZUNO_TEST_HOOKS
    // Zero, a negative value, a text without a leading number and a number too large to hold all
    // fall through to the ten seconds. Parsing stops at the first non-digit, so "250ms" counts as
    // 250.
    if (auto ms = processInfo::environment("ZUNO_MOMENTS_REFRESH_MS")) {
        try {
            if (const auto value = std::stoll(*ms); value > 0) return std::chrono::milliseconds(value);
        } catch (const std::exception&) {
            // Not a number: the usual interval.
        }
    }
#endif
    return std::chrono::seconds(10);
}

MomentsScreen::MomentsScreen(std::chrono::steady_clock::duration refreshInterval, MomentsTimeOptions times)
    : store_(std::make_shared<MomentsStore>()), refreshInterval_(refreshInterval), times_(std::move(times)) {
    observe(*store_);
    std::weak_ptr<MomentsStore> weakStore = store_;
    // Reads what it needs from the notification at once and passes copies on. A notification
    // without an integer user id is dropped, while a missing or non-text name or avatar becomes an
    // empty string.
    profileObservation_ = NotificationObservation(NotificationCenter::defaultCenter(), zunoProfileDidChange, [this](const Notification& n) {
        const auto& info = n.userInfo;
        auto id = info.find(ZunoProfileNotificationKey::userID);
        if (id == info.end() || !id->is_number_integer()) return;
        auto text = [&](const char* key) {
            auto it = info.find(key);
            return it != info.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        // The change is applied on the main executor, after the notification has returned, so the
        // screen may be gone by then: the weak pointer is checked before `this` is used. It is
        // taken when a notification arrives, because inside the constructor no shared pointer owns
        // the screen yet.
        asio::post(mainExecutor(), [this, weak = weak_from_this(), userID = id->get<std::int64_t>(), nickname = text(ZunoProfileNotificationKey::nickname),
                                    avatar = text(ZunoProfileNotificationKey::avatarURL)] {
            if (weak.lock()) profileChanged(userID, nickname, avatar);
        });
    });
}

std::int64_t MomentsScreen::effectiveUserID() const { return viewerOf(session_); }

// Runs on each appearance and when the media uploader comes or goes, so it has to bear repeating.
// Without a session it does nothing.
void MomentsScreen::wire() {
    if (session_) moments::wireMomentsStore(*store_, *session_);
}

void MomentsScreen::firstLoad() { spawnDetached(mainExecutor(), loadAll(store_, session_), "[MomentsScreen]"); }

void MomentsScreen::refreshInteractions() { spawnDetached(mainExecutor(), store_->refreshInteractions(), "[MomentsScreen]"); }

void MomentsScreen::reloadProfileAndCover() { spawnDetached(mainExecutor(), loadProfileAndCover(store_, session_), "[MomentsScreen]"); }

// The draft is begun before the sheet's state is set, so the sheet opens on a draft that is
// already prepared.
void MomentsScreen::compose() {
    store_->beginDraftComposition();
    composing_ = true;
}

void MomentsScreen::profileChanged(std::int64_t userID, std::string nickname, std::string avatarURL) {
    // Only the session's own user id counts, not one read from the token.
    if (!session_ || userID != session_->currentUserID.get()) return;
    // The values from the notification go into the cache first, so the page need not wait for the
    // load that follows.
    store_->updateCachedUserProfile(userID, nickname, avatarURL);
    spawnDetached(mainExecutor(), store_->loadUserProfile(userID), "[MomentsScreen]");
}

void MomentsScreen::coverPicked(const std::vector<std::string>& files) {
    // An empty selection changes nothing. Otherwise the first file alone is used, in line with the
    // picker's limit of one.
    if (files.empty()) return;
    spawnDetached(mainExecutor(), uploadPickedCover(store_, std::filesystem::path(files.front())), "[MomentsCover]");
}

// Starts the refresh for a detail entry and then appends the entry to the path, without waiting
// for the refresh. The number is read from behind the seven characters of "detail-", so
// "detail-3010" refreshes post 3010; an entry with that prefix must go on with a number, or the
// parse throws before the path changes.
void MomentsScreen::push(const std::string& entry) {
    // A post's page shows what the server holds now, not what the feed loaded a while ago.
    if (entry.starts_with("detail-"))
        spawnDetached(mainExecutor(), store_->refreshInteractions(std::stoll(entry.substr(7))), "[MomentsScreen]");
    path_.modify([&](auto& p) { p.push_back(entry); });
}

// Stacks the cover button with a separate marker that tells accessibility tools and UI tests
// whether cover data is present.
View MomentsScreen::coverHeader() {
    const auto viewer = effectiveUserID();
    const auto& coverData = store_->momentCoverPreviewData.get();
    // The label gets its own copy of the cover bytes, or null when there are none, so it does not
    // depend on the store's value staying in place.
    MomentCoverPickerLabel label{coverData ? std::make_shared<const Bytes>(*coverData) : nullptr,
                                 store_->displayName(viewer, "我"), store_->avatarURL(viewer),
                                 store_->momentCoverState.get() == "uploading", store_->momentCoverError.get()};
    const bool loaded = coverData.has_value();
    // One clear point, invisible on the page. Its identifier changes with the cover's presence, so
    // a test can wait for "MomentCoverLoaded".
    View marker = Rectangle()
                      .fill(Color::clear())
                      .frame(1, 1)
                      .accessibilityElement("ignore")
                      .accessibilityLabel(loaded ? "朋友圈封面已加载" : "朋友圈封面未加载")
                      .accessibilityIdentifier(loaded ? "MomentCoverLoaded" : "MomentCoverEmpty");
    View picker = Button(label.body(), [this] { pickingCover_ = true; }).buttonStyle("plain").accessibilityLabel("更换朋友圈封面");
    return ZStack(StackOptions{.alignment = Alignment::topLeading}, {picker, marker}).padding(Edges::bottom, 42);
}

View MomentsScreen::feedList() {
    // The store filters the posts for the viewer, so the list can be empty although posts are
    // loaded.
    const auto visible = store_->visibleMoments(effectiveUserID(), true);
    Children rows;
    if (visible.empty()) {
        // An error takes the place of the list only when no post is visible; with posts on the
        // page a failed load does not hide them. The error state offers a retry that loads the
        // feed again, the empty state opens the composer.
        View state = store_->feedError.get() ? MomentsErrorState(*store_->feedError.get(),
                                                                 [store = store_] {
                                                                     spawnDetached(mainExecutor(), store->loadFeed(true), "[MomentsScreen]");
                                                                 })
                                             : MomentsEmptyState([this] { compose(); });
        rows.push_back(state.padding(Edges::horizontal, 24).padding(Edges::vertical, 40));
    }
    // All rows share the clock and the tick counter that a timer in body() raises, so their time
    // labels can move on without a new feed load.
    const MomentTimeReading time{times_.now, timeTicks_};
    for (const auto& m : visible) {
        // Copied because `m` refers into the local list, which is gone by the time a row is
        // tapped. The preview closure keeps a copy of the whole post for the same reason, so it
        // opens with the media and text the row was built from.
        const auto id = m.id;
        rows.push_back(MomentRow::make({m, store_, [this, id] { push("detail-" + std::to_string(id)); },
                                        [this, m](int index) { previewSelection_ = MomentMediaPreviewSelection(momentTileMedia(m.media), index, m.text); },
                                        time,
                                        // A row near the bottom would open its field below the
                                        // feed's end, under the tab bar.
                                        [scroll = feedScroll_, id] { scroll.scrollTo("MomentRow-" + std::to_string(id), Alignment::bottom); }}));
    }
    return LazyVStack(StackOptions{.spacing = 0}, rows).padding(Edges::bottom, 96);
}

// Picks the page by the entry's prefix, and the offset given to number() has to equal that
// prefix's length: 7 for "detail-", 6 for "likes-", 11 for "visibility-". A known prefix must be
// followed by a number, as parsing throws otherwise; an unknown prefix gives an empty view.
View MomentsScreen::destination(const std::string& entry) {
    auto number = [&](std::size_t from) { return std::stoll(entry.substr(from)); };
    auto pusher = [this](const std::string& e) { push(e); };
    if (entry.starts_with("detail-")) return MomentDetailScreen::make({number(7), store_, pusher, {times_.now, timeTicks_}});
    if (entry.starts_with("likes-")) {
        const auto id = number(6);
        return child<MomentLikesScreen>([id, store = store_] { return std::make_shared<MomentLikesScreen>(id, store); });
    }
    if (entry.starts_with("thread-")) {
        const auto rest = entry.substr(7);
        // "thread-3010-2" leaves "3010-2", which splits at the dash into post 3010 and comment 2.
        const auto dash = rest.find('-');
        const auto id = std::stoll(rest.substr(0, dash)), commentID = std::stoll(rest.substr(dash + 1));
        return child<MomentCommentThreadScreen>([id, commentID, store = store_, time = MomentTimeReading{times_.now, timeTicks_}] {
            return std::make_shared<MomentCommentThreadScreen>(id, commentID, store, time);
        });
    }
    if (entry.starts_with("visibility-")) {
        auto moment = store_->moment(number(11));
        // A post that is no longer in the store, or whose visibility the server did not state,
        // gets the missing view, since there is no title to show for it.
        if (!moment || !moment->visibility) return MomentMissingView();
        return MomentVisibilityScreen{std::string(moments::title(*moment->visibility)), moment->allowedViewerIDs, moment->deniedViewerIDs}.body();
    }
    if (entry.starts_with("album-")) {
        // "album-<authorID>-<name>": the name the opener knows is the album's fallback.
        const auto rest = entry.substr(6);
        // Only the first dash splits, so a name may contain dashes: "album-7-A-B" gives author 7
        // and the name "A-B". Without a dash the name is empty.
        const auto dash = rest.find('-');
        return MomentAuthorArchiveScreen::make({std::stoll(rest.substr(0, dash)), dash == std::string::npos ? "" : rest.substr(dash + 1), store_,
                                                pusher, {times_.now, timeTicks_}});
    }
    return EmptyView();
}

View MomentsScreen::root() {
    Children toolbarLeading;
    // A column bounded to the window: the feed scrolls inside it rather than growing with its
    // posts past the window's edge.
    View page = VStack(StackOptions{.spacing = 0}, {ScrollView({coverHeader(), feedList()}).scrollProxy(feedScroll_)})
                    .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
                    .background(NativeMomentColors::background())
                    .navigationTitle("朋友圈")
                    .mod(Mod("navigationBarTitleDisplayMode", {{"mode", "inline"}}))
                    .navigationBarHidden(false)
                    .tabBarHidden(false)
                    .tint(NativeMomentColors::primaryText())
                    .toolbarItem("topBarTrailing", Button(SystemImage("camera"), [this] { compose(); })
                                                       .accessibilityLabel("发布朋友圈")
                                                       .accessibilityIdentifier("MomentsCompose"));
#ifdef ZUNO_TEST_HOOKS
    // Besides a build with test hooks, the two extra buttons need the environment switch, so such
    // a build shows the usual toolbar by default.
    if (uiTestButtons()) {
        auto store = store_;
        page = page.toolbarItem(
            "topBarLeading",
            HStack(StackOptions{.spacing = 12},
                   {Button(SystemImage("square.and.pencil"), [store] { spawnDetached(mainExecutor(), publishTestMoment(store), "[MomentsScreen]"); })
                        .accessibilityLabel("发布测试动态"),
                    Button(SystemImage("photo.badge.checkmark"), [store] { spawnDetached(mainExecutor(), uploadTestCover(store), "[MomentsScreen]"); })
                        .accessibilityLabel("设置测试封面")}));
    }
#endif
    return page.accessibilityIdentifier("MomentsScreen");
}

View MomentsScreen::body() {
    auto session = environmentObject<ZunoSession>();
    // Kept in a member because the hooks below read the session when they fire, which can be after
    // a later pass has replaced it.
    session_ = session;
    // The closures hold a shared pointer, so the screen lives as long as a view that can still
    // call them.
    auto self = std::static_pointer_cast<MomentsScreen>(shared_from_this());
    auto preview = previewSelection_.binding();
    View stack = NavigationStack(path_.binding(), root(), [self](const std::string& e) { return self->destination(e); });
    return stack
        .onAppear([self] {
            self->wire();
            if (!self->hasLoaded_) {
                // Set before the load starts, not after it succeeds, so appearing again during a
                // slow or failed load does not start a second one. Later appearances refresh likes
                // and comments only.
                self->hasLoaded_ = true;
                self->firstLoad();
            } else {
                self->refreshInteractions();
            }
        })
        .onTimer(refreshInterval_, [self] { self->refreshInteractions(); })
        // The posts' times say how long ago: the labels that moved on are drawn again.
        .onTimer(times_.tick, [ticks = timeTicks_] { ticks->set(ticks->peek() + 1); })
        .onChange(session && session->mediaUploader.get() != nullptr, [self](bool, bool) { self->wire(); })
        .onChange(session && session->runtime.get() != nullptr,
                  [self](bool, bool) {
                      // Passes on the runtime in both directions of the change, so the store also
                      // learns when it has gone.
                      if (self->session_) self->store_->setZunoRuntime(self->session_->runtime.get());
                  })
        .onChange(session && session->tokens.get().has_value(),
                  [self](bool, bool) {
                      // The user id and the client are set before the reload, so the new requests
                      // are not made for the previous account.
                      self->store_->setCurrentUserID(self->effectiveUserID());
                      if (self->session_) self->store_->setZunoClient(self->session_->zuno.get());
                      self->reloadProfileAndCover();
                  })
        .onChange(session ? session->currentUserID.get() : 0,
                  [self](std::int64_t, std::int64_t) {
                      // The user id can change while the token's presence stays the same, so it
                      // has a hook of its own. The feed is not loaded again here.
                      self->store_->setCurrentUserID(self->effectiveUserID());
                      self->reloadProfileAndCover();
                  })
        .sheet(composing_.binding(), [self] { return MomentComposeScreen::make(self->store_); })
        .fullScreenCover(preview, [](const MomentMediaPreviewSelection& s) { return s.id; },
                         [preview](const MomentMediaPreviewSelection& s) {
                             // The preview closes itself by clearing the selection that opened it.
                             return MomentMediaPreviewScreen::make({s.media, s.index, s.title, [preview] { preview.set(std::nullopt); }});
                         })
        .platformPiece("photoPicker", pickingCover_.binding(), {{"filter", "images"}, {"maxSelectionCount", "1"}},
                       [self](const std::vector<std::string>& files) { self->coverPicked(files); });
}

} // namespace zuno

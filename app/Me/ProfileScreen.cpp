/*
 * Builds the root page of the Me tab and keeps its data sources in step with the session. The
 * constructor makes the Me, search and settings stores once, and body() puts the title bar above a
 * list whose rows take their summaries from the Me store. A tapped row puts a MePage value on the
 * navigation path, and destination() turns that value into a page working on these same stores.
 * Work that depends on the session runs outside drawing: a keyed task binds the search store to
 * the session's database and then loads the account, and appearing refreshes the friend requests.
 */
#include "app/Me/ProfileScreen.hpp"

#include "app/App/ZunoSession.hpp"
#include "app/Conversation/ConversationTitles.hpp"
#include "app/Me/MeDestinationView.hpp"
#include "app/Me/MeScreenRules.hpp"
#include "app/Me/MeScreenSupport.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Me/ProfileAvatarViews.hpp"
#include "app/Search/GlobalSearchStore.hpp"
#include "app/Settings/SettingsModels.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

namespace {

// Stands in for the system navigation bar, which body() hides. The background ignores the safe
// area so that its colour also fills the strip above the bar, and the bottom line is an overlay,
// so it adds no height.
View profileTopBar() {
    return HStack(StackOptions{.spacing = 12},
                  {VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                          {Text("我的").font(Font::system(28, "bold")).foregroundColor(ZunoTheme::textPrimary()),
                           Text("账号、安全和本地设置").font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())}),
                   Spacer()})
        .padding(EdgeInsets{12, 18, 10, 18})
        .background(ColorView(ZunoTheme::background().opacity(0.96)).ignoresSafeArea())
        .overlay(Rectangle().fill(ZunoTheme::separator().opacity(0.65)).frame(FrameSpec{.height = 1, .maxWidth = infinity}),
                 Alignment::bottom);
}

View profileHeader(const MeProfile& profile) {
    // The nickname line is there even when it is the only one; an empty ID or bio adds no line at
    // all, so the stack spends no spacing on a blank text.
    Children lines{Text(profile.nickname).font(Font::headline())};
    if (!profile.zunoID.empty())
        lines.push_back(Text(profile.zunoID).font(Font::subheadline()).foregroundColor(ZunoTheme::textSecondary()));
    if (!profile.bio.empty()) lines.push_back(Text(profile.bio).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary()));
    return HStack(StackOptions{.spacing = 12},
                  {ProfileAvatarView{profile, 52, Font::title3()}.body(),
                   VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading}, lines)})
        .accessibilityIdentifier("ProfileCard");
}

} // namespace

ProfileScreen::ProfileScreen(std::shared_ptr<ConversationStore> conversationStore)
    : conversationStore_(std::move(conversationStore)), meStore_(std::make_shared<MeStore>()),
      searchStore_(std::make_shared<GlobalSearchStore>()), settingsStore_(std::make_shared<SettingsStore>()) {
    // The session is not observed here but in body(), where it is looked up.
    observe(*meStore_);
    // A message hit is titled as its chat is in the messages tab, not by its number.
    searchStore_->setConversationTitles(conversationTitles(conversationStore_));
}

void ProfileScreen::setConversationStore(std::shared_ptr<ConversationStore> store) {
    // The same store again changes nothing, so the search store keeps the title source it has.
    if (store == conversationStore_) return;
    conversationStore_ = std::move(store);
    // The title source was built from the previous store and has to be built anew. It reads the
    // member, not the parameter, which the move above has emptied.
    searchStore_->setConversationTitles(conversationTitles(conversationStore_));
}

std::shared_ptr<ZunoSession> ProfileScreen::session() const { return environmentObject<ZunoSession>(); }

void ProfileScreen::bindSearchDatabase() {
    // The search page finds what the messages tab finds: the session's own database.
    auto s = session();
    // The conditional yields a temporary pointer; binding it to a const reference keeps it alive
    // to the end of the function.
    const auto& db = s ? s->localDB() : nullptr;
    // Only the address is remembered, for this comparison; it is not used to reach the database.
    // It starts as null, so a session without a database causes no rebind at first, while one
    // whose database has gone passes null on to the search store.
    if (db.get() == boundDatabase_) return;
    boundDatabase_ = db.get();
    searchStore_->rebindDB(db, s ? s->currentUserID.get() : 0);
}

Task<void> ProfileScreen::loadAccount() {
    // Held in the coroutine so that the screen outlives the wait below, even if its last outside
    // owner lets go meanwhile.
    auto self = shared_from_this();
    auto s = session();
    if (!s) co_return;
    // Bound before the wait, so that a search made while the account is still loading already runs
    // on this session's database.
    bindSearchDatabase();
    co_await meStore_->loadCurrentAccount(s);
}

View ProfileScreen::meNavigationRow(MeDestination destination, const std::string& icon, const std::string& title,
                                    const std::string& subtitle, const std::optional<std::string>& badge) {
    Children row{SystemImage(icon)
                     .font(Font::system(18, "semibold"))
                     .frame(34, 34)
                     .foregroundColor(ZunoTheme::primary())
                     .background(RoundedRectangle(8, true).fill(ZunoTheme::primary().opacity(0.12))),
                 VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                        {Text(title).font(Font::callout().weighted("semibold")).foregroundColor(ZunoTheme::textPrimary()),
                         Text(subtitle).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary()).lineLimit(1)}),
                 Spacer()};
    // A row without a badge gets no capsule at all, rather than an empty one.
    if (badge)
        row.push_back(Text(*badge)
                          .font(Font::caption2().weighted("semibold"))
                          .foregroundColor(ZunoTheme::textSecondary())
                          .padding(EdgeInsets{3, 7, 3, 7})
                          .background(Capsule().fill(ZunoTheme::panelElevated()))
                          .accessibilityIdentifier("MeRowBadge-" + std::string(rawValue(destination))));
    // The destination becomes the value on path_ that destination() later resolves. The search row
    // has a fixed identifier of its own; the others are told apart by the destination's raw value.
    return NavigationLink(MePage(destination), HStack(StackOptions{.spacing = 12}, row).padding(Edges::vertical, 4))
        .accessibilityIdentifier(destination == MeDestination::search ? std::string("GlobalSearchEntry")
                                                                      : "MeRow-" + std::string(rawValue(destination)));
}

View ProfileScreen::list() {
    const auto& store = *meStore_;
    using D = MeDestination;
    Children sections;
    sections.push_back(Section({NavigationLink(MePage(D::profile), profileHeader(store.profile.get()))}));
    // The section exists only while there are warnings, so a load without any leaves no empty
    // heading. Each warning's text doubles as its row key.
    if (!store.dataWarnings->empty())
        sections.push_back(Section({ForEach(store.dataWarnings.get(), [](const std::string& w) { return w; },
                                            [](const std::string& w) {
                                                return Text(w).font(Font::caption()).foregroundColor(ZunoTheme::warning());
                                            })},
                                   Text("数据状态")));
    // One list feeds the security badge, the device count and the current device's name, so the
    // three agree within a drawing.
    const auto& devices = store.devices.get();
    sections.push_back(Section(
        {meNavigationRow(D::accountSecurity, "person.badge.key", "账号与安全", "邮箱、登录保护、账号操作", me::accountSecurityBadge(devices)),
         meNavigationRow(D::devices, "iphone.and.arrow.forward", "已登录设备", me::devicesSubtitle(devices.size()),
                         me::currentDeviceName(devices)),
         meNavigationRow(D::encryption, "lock.shield", "加密身份", me::identitySubtitle(store.profile->identityInitialized), "端到端"),
         meNavigationRow(D::securityCenter, "shield.lefthalf.filled", "安全中心", "找回、冻结、注销和风险记录", std::nullopt)},
        Text("账号与安全")));
    sections.push_back(Section(
        {meNavigationRow(D::privacy, "hand.raised", "隐私", "加我方式、朋友圈可见、黑名单", "建议检查"),
         meNavigationRow(D::notifications, "bell", "消息通知", "预览、声音、角标、@我提醒", std::nullopt),
         meNavigationRow(D::systemPermissions, "switch.2", "系统权限", "相机、相册、麦克风、位置", std::nullopt),
         meNavigationRow(D::authorizedMiniApps, "square.grid.2x2", "授权管理", "小程序、AI、文件和相册授权",
                         std::to_string(store.authorizedMiniApps->size()))},
        Text("隐私与权限")));
    sections.push_back(Section(
        {meNavigationRow(D::friends, "person.2", "好友", me::friendsSubtitle(store.friends->size()),
                         me::friendBadge(store.pendingFriendRequestCount.get())),
         meNavigationRow(D::myQRCode, "qrcode", "我的二维码", "面对面添加、分享个人名片", std::nullopt),
         meNavigationRow(D::scanQRCode, "qrcode.viewfinder", "扫一扫", "添加好友、入群、小程序入口", std::nullopt),
         meNavigationRow(D::tags, "tag", "标签", "联系人分组和可见范围复用", std::nullopt)},
        Text("社交身份")));
    sections.push_back(Section(
        {meNavigationRow(D::favorites, "star", "收藏", "文字、图片、文件、链接和位置", std::nullopt),
         meNavigationRow(D::files, "folder", "文件", "聊天文件、群文件、下载管理", std::nullopt),
         meNavigationRow(D::storage, "internaldrive", "存储空间", store.storageState.get(), "可清理"),
         meNavigationRow(D::search, "magnifyingglass", "全局搜索", "联系人、聊天记录、文件和朋友圈", std::nullopt)},
        Text("数据与资产")));
    sections.push_back(Section(
        {meNavigationRow(D::appearance, "paintpalette", "外观与字体", "深色、字体大小、聊天密度", std::nullopt),
         meNavigationRow(D::developerOptions, "server.rack", "开发者选项", "服务器节点、真实连接诊断", "真机"),
         meNavigationRow(D::settings, "gearshape", "通用设置", "语言、外观、实验功能", std::nullopt)},
        Text("通用与开发")));
    return List(std::move(sections)).scrollContentBackgroundHidden();
}

View ProfileScreen::destination(const MePage& page) {
    // The stores are handed over when the page is built, so a page opened after
    // setConversationStore() gets the newer conversation store.
    return meDestinationView(page, MeRootStores{meStore_, searchStore_, conversationStore_, settingsStore_});
}

View ProfileScreen::body() {
    auto s = session();
    // body() runs at every redraw; without this comparison the same session would be observed
    // again each time. The pointer is stored so that the next drawing finds it unchanged.
    if (s && s != observedSession_) {
        observedSession_ = s;
        observe(*s);
    }
    // The closures below run after body() has returned, so they hold an owning pointer to the
    // screen instead of a bare this.
    auto self = std::static_pointer_cast<ProfileScreen>(shared_from_this());
    // 0 stands for no session. The task key is then "me-account-0"; once user 42 is signed in it
    // becomes "me-account-42", and the changed key starts the load for that user.
    const std::int64_t uid = s ? s->currentUserID.get() : 0;
    View root = VStack(StackOptions{.spacing = 0}, {profileTopBar(), list()})
                    .navigationBarHidden()
                    .background(ColorView(ZunoTheme::background()).ignoresSafeArea())
                    // Keyed by the user: another user restarts it; each return to the tab too.
                    .task("me-account-" + std::to_string(uid), [self] { return me::detached(self->loadAccount()); })
                    .onAppear([self] {
                        // Looked up at the moment of appearing rather than captured while drawing,
                        // so the refresh goes to the session in force then; without one it is
                        // skipped.
                        auto session = self->session();
                        if (session) me::startTask(self->meStore_->refreshFriendRequests(session));
                    })
                    .accessibilityIdentifier("ProfileScreen");
    return NavigationStack(path_.binding(), root, [self](const MePage& page) { return self->destination(page); });
}

} // namespace zuno

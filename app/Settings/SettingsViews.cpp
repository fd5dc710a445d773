/*
 * Builds the settings list, its detail pages and the developer options from stores that the
 * screens observe. A change in an observed store leads to a fresh body, so the row builders only
 * read current values and keep nothing themselves. Taps go the other way, into store methods, with
 * the endpoint coroutines started detached. The list hands its own endpoint store to the detail
 * pages, while the developer screen makes a separate one. The clear-history rows and the endpoint
 * sections are shared builders, each used by two screens.
 */
#include "app/Settings/SettingsViews.hpp"

#include "app/App/AppEndpoints.hpp"
#include "app/App/ZunoSession.hpp"
#include "app/Conversation/ConversationTitles.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Me/MePage.hpp"
#include "app/Me/MeScreenSupport.hpp"
#include "app/Search/GlobalSearchStore.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "app/Settings/AccountSecurityView.hpp"
#include "app/Settings/ServerEndpointStore.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/async/Background.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/URL.hpp"

namespace zuno {

using namespace ui;

namespace {

// Button handlers are plain functions and can't await, so the task is handed to the main executor
// and runs on its own. Staying on the main executor matters because the endpoint store lives on
// the main thread.
void start(Task<void> task) { spawnDetached(mainExecutor(), std::move(task), "[Settings]"); }

View valueRow(const std::string& label, const std::string& value) {
    return HStack({Text(label), Spacer(), Text(value).foregroundColor(ZunoTheme::textSecondary())});
}

std::string icon(SettingsScreenID screen) {
    using S = SettingsScreenID;
    // There is no default case, which lets a compiler with switch warnings point out a page added
    // without a symbol. The return below covers values outside the enum.
    switch (screen) {
    case S::accountSecurity: return "person.badge.key";
    case S::devices: return "iphone";
    case S::encryption: return "lock.shield";
    case S::privacy: return "hand.raised";
    case S::notifications: return "bell";
    case S::storage: return "internaldrive";
    case S::language: return "globe";
    case S::developer: return "server.rack";
    case S::about: return "info.circle";
    }
    return "gear";
}

std::string kindIcon(ServerEndpointKind kind) {
    using K = ServerEndpointKind;
    switch (kind) {
    case K::simulator: return "desktopcomputer";
    case K::tailscale: return "point.3.connected.trianglepath.dotted";
    case K::lan: return "wifi.router";
    case K::staging: return "shippingbox";
    case K::production: return "checkmark.seal";
    case K::custom: return "slider.horizontal.3";
    }
    return "slider.horizontal.3";
}

// The clear action of the current conversation and its state text; without a current
// conversation there is nothing to clear and the button is off. It deletes messages, so it asks
// first, naming the chat it would clear.
Children clearHistoryRows(const std::shared_ptr<SettingsStore>& settings, const std::shared_ptr<GlobalSearchStore>& search,
                          const std::shared_ptr<ConversationStore>& conversations, const Binding<bool>& asking) {
    // Read once per build of the rows, so the name in the question and the id that gets cleared
    // belong to the same conversation, even if another chat is opened before the user confirms.
    const auto current = SettingsStore::currentConversation(conversations.get());
    const std::string title = current ? conversationTitles(conversations)(*current) : std::string();
    // Captures the shared pointers by value, so the stores outlive the rows for as long as the
    // alert can still call this.
    auto clear = [settings, search, conversations, current] {
        if (current && search) settings->clearLocalChatHistory(*search, conversations.get(), *current);
    };
    // The tap only raises the flag that the alert is bound to; the clearing itself happens in the
    // alert's second button. The button is off without a conversation or a search store, the same
    // condition the handler tests before it dereferences either.
    return {Button("清空当前会话历史", [asking] { asking.set(true); }, ButtonRole::destructive)
                .disabled(!current || !search)
                .alert(clearHistoryQuestion(title), asking,
                       {Button("取消", [] {}, ButtonRole::cancel), Button("清空", clear, ButtonRole::destructive)},
                       "这个聊天在本机的全部消息都会删除，还没发出的也一样。"),
            Text(settings->storageClearState.get()).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())};
}

// The four sections of the server endpoint settings over `store`.
Children endpointSections(const std::shared_ptr<ServerEndpointStore>& store) {
    // The top section shows the endpoint in use, which an address from the environment can
    // override. The list further down marks the selected one, so the two may differ during such a
    // launch.
    const auto inUse = store->endpointInUse();
    Children sections;
    sections.push_back(Section({valueRow("当前节点", inUse.name),
                                Text(inUse.baseURL).font(Font::footnote()).foregroundColor(ZunoTheme::textSecondary()).textSelection(),
                                Text("切换节点后，下一次登录或重启 App 生效；连接诊断会立即测试所选节点。")
                                    .font(Font::caption())
                                    .foregroundColor(ZunoTheme::textSecondary())},
                               Text("服务器节点")));
    Children rows;
    for (const auto& endpoint : store->endpoints.get()) {
        Children name{Text(endpoint.name).font(Font::callout().weighted("semibold")).foregroundColor(ZunoTheme::textPrimary())};
        if (endpoint.debugOnly)
            name.push_back(Text("DEBUG")
                               .font(Font::caption2().weighted("bold"))
                               .foregroundColor(ZunoTheme::warning())
                               .padding(EdgeInsets{2, 5, 2, 5})
                               .background(Capsule().fill(ZunoTheme::warning().opacity(0.12))));
        Children row{SystemImage(kindIcon(endpoint.kind))
                         .font(Font::system(16, "semibold"))
                         .frame(30, 30)
                         .foregroundColor(ZunoTheme::primary())
                         .background(RoundedRectangle(8, true).fill(ZunoTheme::primary().opacity(0.12))),
                     VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                            {HStack(StackOptions{.spacing = 6}, name),
                             Text(endpoint.baseURL).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary()).lineLimit(1)}),
                     Spacer()};
        // The mark follows the stored id alone. If that id matches no entry, no row is marked,
        // although selectedEndpoint then falls back to the first built-in endpoint.
        if (store->selectedEndpointID.get() == endpoint.id)
            row.push_back(SystemImage("checkmark.circle.fill").foregroundColor(ZunoTheme::accent()));
        // The handler keeps its own copy of the endpoint, because a sync can replace the published
        // list while this button is still on screen. The whole row is the tap target.
        rows.push_back(Button(HStack(StackOptions{.spacing = 10}, row).padding(Edges::vertical, 4),
                              [store, endpoint] { store->select(endpoint); })
                           .buttonStyle("plain"));
    }
    sections.push_back(Section(rows, Text("节点列表")));
    // The sync button's handler holds the store by shared pointer, and the coroutine takes its own
    // hold when it runs. The three rows above the button read published fields and the configured
    // address, so they follow the sync as it changes them.
    sections.push_back(Section({valueRow("来源", store->remoteConfigAddress()), valueRow("最近同步", store->lastRemoteSyncText.get()),
                                valueRow("状态", store->remoteSyncState.get()),
                                Button(Label("从 " + store->remoteConfigHost() + " 同步节点", "arrow.clockwise"),
                                       [store] { start(store->refreshRemoteConfig()); })},
                               Text("配置中心")));
    Children diagnostics{valueRow("状态", store->diagnosticState.get()),
                         Button(Label("测试当前节点", "stethoscope"), [store] { start(store->runDiagnostics()); })};
    // The list is empty before the first run and is emptied again when a run starts, so rows
    // appear only once a probe has finished.
    for (const auto& item : store->diagnostics.get()) {
        diagnostics.push_back(HStack(
            StackOptions{.spacing = 10},
            {item.passed ? SystemImage("checkmark.circle.fill").foregroundColor(ZunoTheme::accent())
                         : SystemImage("xmark.circle.fill").foregroundColor(Color::rgb(0.86, 0.18, 0.2)),
             VStack(StackOptions{.spacing = 2, .alignment = Alignment::leading},
                    {Text(item.title).foregroundColor(ZunoTheme::textPrimary()),
                     Text(item.detail).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())}),
             Spacer()}));
    }
    sections.push_back(Section(diagnostics, Text("连接诊断")));
    return sections;
}

} // namespace

std::shared_ptr<ServerEndpointStore> makeSettingsEndpointStore() {
    ServerEndpointStore::Options options;
    options.environmentBaseURL = AppEndpoints::environmentBaseURL();
    if (auto configured = processInfo::environment("ZUNO_REMOTE_CONFIG_URL")) {
        auto url = URL::parse(*configured);
        if (url && (url->scheme == "https" || url->scheme == "http") && url->host) options.remoteConfigURL = *configured;
    }
    return std::make_shared<ServerEndpointStore>(options);
}

std::string settingsTitle(SettingsScreenID screen) {
    using S = SettingsScreenID;
    switch (screen) {
    case S::accountSecurity: return "账号安全";
    case S::devices: return "设备";
    case S::encryption: return "加密身份";
    case S::privacy: return "隐私";
    case S::notifications: return "通知";
    case S::storage: return "存储";
    case S::language: return "语言";
    case S::developer: return "开发者选项";
    case S::about: return "关于";
    }
    return {};
}

// The settings store is required, since it is dereferenced below without a check; the other two
// may be null. The endpoint store isn't observed, because this list shows nothing from it and only
// passes it on.
SettingsRootScreen::SettingsRootScreen(std::shared_ptr<SettingsStore> settingsStore, std::shared_ptr<GlobalSearchStore> searchStore,
                                       std::shared_ptr<ConversationStore> conversations)
    : settingsStore_(std::move(settingsStore)), searchStore_(std::move(searchStore)), conversations_(std::move(conversations)),
      endpointStore_(makeSettingsEndpointStore()) {
    // Uses the member, not the parameter: the parameter was moved from in the initializer list and
    // is now null.
    observe(*settingsStore_);
    // Whether there is a chat to clear follows the chats opened meanwhile.
    if (conversations_) observe(*conversations_);
    if (searchStore_) observe(*searchStore_);
}

View SettingsRootScreen::body() {
    Children rows;
    // Each link carries the same endpoint store, so a selection or sync result made on one page is
    // still there when the page is opened again.
    for (auto screen : allSettingsScreens)
        rows.push_back(NavigationLink(MePage(SettingsDetailPage{screen, endpointStore_}), Label(settingsTitle(screen), icon(screen))));
    // The flag behind the question belongs to this screen. The storage page has its own, so
    // raising one doesn't open the alert on the other.
    for (auto& row : clearHistoryRows(settingsStore_, searchStore_, conversations_, asksToClear_.binding())) rows.push_back(row);
    return me::onThemeBackground(List(rows)).navigationTitle("设置").accessibilityIdentifier("SettingsRootScreen");
}

SettingsDetailScreen::SettingsDetailScreen(SettingsScreenID screen, std::shared_ptr<SettingsStore> settingsStore,
                                           std::shared_ptr<GlobalSearchStore> searchStore,
                                           std::shared_ptr<ConversationStore> conversations,
                                           std::shared_ptr<ServerEndpointStore> endpointStore)
    : screen_(screen), settingsStore_(std::move(settingsStore)), searchStore_(std::move(searchStore)),
      conversations_(std::move(conversations)), endpointStore_(std::move(endpointStore)) {
    // Only settingsStore_ and endpointStore_ are observed on every page, and each may be null
    // here. Even so, the storage page needs the settings store and the developer page needs the
    // endpoint store, because their rows dereference them.
    if (settingsStore_) observe(*settingsStore_);
    if (endpointStore_) observe(*endpointStore_);
    // Of the pages, only storage shows the clear-history rows, which depend on the chats opened.
    // The others are spared redraws for conversation changes.
    if (conversations_ && screen_ == SettingsScreenID::storage) observe(*conversations_);
}

// Builds the rows of one page; body() wraps them in the titled list. Account security has a view
// of its own and is handled before this is called, so its case here only keeps the switch
// complete.
View SettingsDetailScreen::rows() {
    using S = SettingsScreenID;
    switch (screen_) {
    case S::devices: return Group({valueRow("本机", processInfo::hostName()), valueRow("最近登录", "刚刚")});
    case S::encryption: {
        auto session = environmentObject<ZunoSession>();
        // The order of the tests matters: the session may be absent, and an id of 0 or below means
        // there is no user to look up a key for. The keychain is asked only after both have
        // passed.
        const bool identityReady = session && session->currentUserID.get() > 0 &&
                                   IdentityKeychain::hasPrivateKey(session->currentUserID.get());
        return identityReady ? Label("端到端加密已开启", "lock.fill") : Label("本机尚未设置加密身份", "lock.open");
    }
    case S::privacy: return Group({Label("在线状态仅好友可见", "eye"), Label("手机号搜索已关闭", "magnifyingglass")});
    case S::notifications:
        return Group({Label("新消息通知", "bell"), Label("@我提醒", "at"), Label("勿扰时段 23:00-08:00", "moon")});
    case S::storage: {
        // The figures are empty until the task started in body() delivers them, and both rows show
        // the placeholder text until then. The first row adds two figures: 3 MB of caches and 2 MB
        // of URL cache are shown as 5 MB.
        const auto& f = figures_.get();
        Children list{valueRow("图片视频缓存", f ? me_storage::formatBytes(f->caches + f->urlCache) : "统计中"),
                      valueRow("文件缓存", f ? me_storage::formatBytes(f->temporary) : "统计中")};
        for (auto& row : clearHistoryRows(settingsStore_, searchStore_, conversations_, asksToClear_.binding())) list.push_back(row);
        return Group(list);
    }
    case S::language: return Group({Label("简体中文", "checkmark"), Text("English")});
    case S::developer: return Group(endpointSections(endpointStore_));
    case S::about: return Group({valueRow("Zunora", "Zunora"), valueRow("版本", "1.0 local")});
    case S::accountSecurity: break;
    }
    return EmptyView();
}

View SettingsDetailScreen::body() {
    // Returned early because this view replaces the whole page, including the list and the title
    // set below.
    if (screen_ == SettingsScreenID::accountSecurity)
        return child<AccountSecurityView>([] { return std::make_shared<AccountSecurityView>(); });
    View list = List({rows()}).navigationTitle(settingsTitle(screen_)).accessibilityIdentifier("SettingsDetail-" + std::string(rawValue(screen_)));
    // Only the storage page pays for the directory walk; the other pages return their list without
    // a task.
    if (screen_ != SettingsScreenID::storage) return list;
    // The cache figures come from walking the app's directories, off the main thread.
    return list.task([figures = figures_.binding()]() -> Task<void> {
        // Named, not a temporary inside the co_await: the compiler would destroy its captures twice.
        auto measure = [dirs = me_storage::appDirectories()] { return me_storage::measure(dirs); };
        // The walk runs in the background on the closure's own copy of the directories, so it
        // touches no component state. The result is written through the binding after the await,
        // which replaces the placeholder texts.
        auto measured = co_await runInBackground(std::move(measure));
        figures.set(measured);
    });
}

// Makes a store separate from the settings list's one. It is observed so that the sync state, the
// diagnostics and the selection redraw this screen.
DeveloperOptionsScreen::DeveloperOptionsScreen() : endpointStore_(makeSettingsEndpointStore()) { observe(*endpointStore_); }

View DeveloperOptionsScreen::body() {
    return me::onThemeBackground(List(endpointSections(endpointStore_))).navigationTitle("开发者选项").accessibilityIdentifier("DeveloperOptionsScreen");
}

} // namespace zuno

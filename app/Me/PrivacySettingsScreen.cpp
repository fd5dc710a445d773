/*
 * Builds the privacy page, whose switches take two different routes. The friend-request switches
 * start a coroutine that sends both flags through the store with the current session, and they are
 * disabled while it runs. The other two switches toggle their key in the store directly. All four
 * read the same settings map, so what they display is the store's state and not the last tap.
 */
#include "app/Me/PrivacySettingsScreen.hpp"

#include "app/App/ZunoSession.hpp"
#include "app/Me/MePage.hpp"
#include "app/Me/MeScreenSupport.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Me/SettingsReadonlyRow.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

namespace {
// A key that is missing reads as off. The lookup uses find because operator[] would insert the key
// and is not available on a const map.
bool switchOn(const std::map<std::string, bool>& m, const std::string& key) {
    auto it = m.find(key);
    return it != m.end() && it->second;
}
} // namespace

PrivacySettingsScreen::PrivacySettingsScreen(std::shared_ptr<MeStore> store) : store_(std::move(store)) { observe(*store_); }

// Brackets the store's update with the saving flag, which body reads to disable both switches and
// show the progress line. Without a session it returns before raising the flag, and the switches
// stay as they were.
Task<void> PrivacySettingsScreen::save(bool allowZunoID, bool allowQR) {
    // Keeps the screen alive until the flag has been lowered again, even if the page is closed
    // during the wait.
    auto self = shared_from_this();
    auto session = environmentObject<ZunoSession>();
    if (!session) co_return;
    isSavingFriendRequestSettings_ = true;
    co_await store_->updateFriendRequestSettings(session, allowZunoID, allowQR);
    isSavingFriendRequestSettings_ = false;
}

// Without a session nothing is loaded and the switches show what the store already holds.
Task<void> PrivacySettingsScreen::loadSettings() {
    auto self = shared_from_this();
    if (auto session = environmentObject<ZunoSession>()) co_await store_->loadFriendSettings(session);
}

Binding<bool> PrivacySettingsScreen::friendRequestBinding(const std::string& key) {
    // The cast gives the closures access to this class's members. shared_from_this needs the
    // screen to be owned by a shared_ptr already, so this cannot be called from the constructor.
    auto self = std::static_pointer_cast<PrivacySettingsScreen>(shared_from_this());
    return Binding<bool>([self, key] { return switchOn(self->store_->privacySettings.get(), key); },
                         [self, key](bool value) {
                             // Both flags go together; the switch shows the change once the server has it.
                             const auto& m = self->store_->privacySettings.get();
                             // The switch that was tapped supplies the new value and the other one
                             // its stored value. With Zuno ID on and QR off, turning QR on gives
                             // byID true from the map and byQR true from the tap, so both are sent
                             // as true.
                             const bool byID = key == "allowFriendRequestByZunoID" ? value : switchOn(m, "allowFriendRequestByZunoID");
                             const bool byQR = key == "allowFriendRequestByQR" ? value : switchOn(m, "allowFriendRequestByQR");
                             me::startTask(self->save(byID, byQR));
                         });
}

// The setter ignores the value it is given and flips the stored one. That matches the tap because
// the switch displays the stored value, so the requested value is its opposite.
Binding<bool> PrivacySettingsScreen::localBinding(const std::string& key) {
    auto store = store_;
    return Binding<bool>([store, key] { return switchOn(store->privacySettings.get(), key); },
                         [store, key](bool) { store->togglePrivacy(key); });
}

View PrivacySettingsScreen::body() {
    auto self = std::static_pointer_cast<PrivacySettingsScreen>(shared_from_this());
    const bool saving = *isSavingFriendRequestSettings_;
    Children ways{Toggle("允许通过 Zuno ID 加我", friendRequestBinding("allowFriendRequestByZunoID"))
                      .disabled(saving)
                      .accessibilityIdentifier("PrivacyAllowByZunoID"),
                  Toggle("允许通过二维码加我", friendRequestBinding("allowFriendRequestByQR"))
                      .disabled(saving)
                      .accessibilityIdentifier("PrivacyAllowByQR")};
    // Only the friend-request section gets this line, as the other switches do not go through
    // save.
    if (saving)
        ways.push_back(HStack(StackOptions{.spacing = 8},
                              {ProgressView(), Text("正在保存").font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())})
                           .accessibilityIdentifier("PrivacySaving"));
    // The last section shows the store's lastError, a field that the profile, avatar and
    // friend-code methods write as well, so its text need not come from this page.
    return me::onThemeBackground(
               List({Section(ways, Text("加我方式")),
                     Section({Toggle("好友可见在线状态", localBinding("presenceVisibleToFriends")).accessibilityIdentifier("PrivacyPresence"),
                              Toggle("允许手机号搜索", localBinding("searchByPhone")).accessibilityIdentifier("PrivacySearchByPhone"),
                              SettingsReadonlyRow{"朋友圈默认可见范围", "未接入", "person.2"}.body(),
                              SettingsReadonlyRow{"允许查看我的相册", "未接入", "photo.on.rectangle"}.body(),
                              SettingsReadonlyRow{"个人资料展示范围", "未接入", "person.text.rectangle"}.body()},
                             Text("朋友圈和资料")),
                     Section({NavigationLink(MePage(MeDestination::blacklist), Text("黑名单")).accessibilityIdentifier("PrivacyBlacklist"),
                              NavigationLink(MePage(MeDestination::authorizedMiniApps), Text("已授权小程序"))
                                  .accessibilityIdentifier("PrivacyMiniApps")},
                             Text("管理")),
                     me::errorSection(store_->lastError.get())}))
        .navigationTitle("隐私")
        .task([self] { return me::detached(self->loadSettings()); })
        .accessibilityIdentifier("PrivacySettingsScreen");
}

} // namespace zuno

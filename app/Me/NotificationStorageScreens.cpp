/*
 * Turns store state into two settings pages and sends taps back to the store. The notification
 * page makes one button for each entry of the settings map, and the storage page shows the store's
 * summary text. Measuring and clearing are coroutines of the store, which the page starts without
 * waiting for them.
 */
#include "app/Me/NotificationStorageScreens.hpp"

#include "app/Me/MeScreenRules.hpp"
#include "app/Me/MeScreenSupport.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

NotificationSettingsScreen::NotificationSettingsScreen(std::shared_ptr<MeStore> store) : store_(std::move(store)) {
    observe(*store_);
}

View NotificationSettingsScreen::body() {
    auto store = store_;
    Children rows;
    // The map keeps its keys in plain string order: the rows follow it.
    for (const auto& [key, on] : store_->notificationSettings.get()) {
        // The tap handler runs after this loop has ended, so it needs its own copy of the key. A
        // named variable also avoids capturing a structured binding, which C++ before C++20 does
        // not allow.
        const std::string k = key;
        rows.push_back(Button(HStack({Text(me::notificationTitle(key)), Spacer(), SystemImage(on ? "bell.fill" : "bell.slash")})
                                  .foregroundColor(ZunoTheme::textPrimary()),
                              [store, k] { store->toggleNotification(k); })
                           .id(key)
                           .accessibilityIdentifier("NotificationRow-" + key));
    }
    return me::onThemeBackground(List({Section(rows)})).navigationTitle("通知").accessibilityIdentifier("NotificationSettingsScreen");
}

StorageManagementScreen::StorageManagementScreen(std::shared_ptr<MeStore> store) : store_(std::move(store)) { observe(*store_); }

// The closures capture the store pointer instead of the screen, so clearing or measuring does not
// depend on the screen still existing.
View StorageManagementScreen::body() {
    auto store = store_;
    return me::onThemeBackground(
               List({Section({Text(store_->storageState.get())
                                  .foregroundColor(ZunoTheme::textSecondary())
                                  .accessibilityIdentifier("StorageSummary")},
                             Text("空间占用")),
                     Section({Button(Label("清理缓存", "trash"), [store] { me::startTask(store->clearStorage()); }, ButtonRole::destructive)
                                  .accessibilityIdentifier("StorageClear")})}))
        .navigationTitle("存储")
        .task([store] { return me::detached(store->loadStorageStats()); })
        .accessibilityIdentifier("StorageManagementScreen");
}

} // namespace zuno

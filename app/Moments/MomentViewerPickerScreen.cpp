/*
 * Lists the friends who can be chosen as viewers and marks the chosen ones. The store holds both
 * the friends and the chosen ids, and the screen keeps no state of its own: a tap writes a new id
 * set to the store, and the marks are drawn from that set.
 */
#include "app/Moments/MomentViewerPickerScreen.hpp"

#include "app/Moments/MomentAvatar.hpp"
#include "app/Moments/MomentsStore.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;
using moments::MomentUserProfile;

View MomentViewerPickerScreen::body() const {
    // The closures capture this pointer by value, so they hold the store themselves and do not
    // depend on this struct.
    auto shared = store;
    const auto selected = store->selectedViewerIDs.get();
    const auto& friends = store->viewerFriends.get();
    Children rows;
    // No value means the friends are not loaded yet, which is different from a loaded list with
    // nobody in it.
    if (!friends) {
        rows.push_back(ProgressView());
    } else if (friends->empty()) {
        rows.push_back(Text("暂无可选择的好友").foregroundColor(ZunoTheme::textSecondary()));
    } else {
        rows.push_back(ForEach(*friends, [](const MomentUserProfile& f) { return f.userID; }, [&](const MomentUserProfile& f) {
            const bool on = selected.contains(f.userID);
            return Button(HStack({MomentAvatar{f.nickname, 36, false, shared->mediaRemoteURL(f.avatarURL)}.body(), Text(f.nickname),
                                  Spacer(),
                                  SystemImage(on ? "checkmark.circle.fill" : "circle")
                                      .foregroundColor(on ? ZunoTheme::accent() : ZunoTheme::textSecondary())})
                              .contentShape(ShapeSpec::rectangle()),
                          [shared, id = f.userID] {
                              // Reads the ids at the time of the tap, not the copy taken for
                              // drawing, so an earlier tap is not lost.
                              auto ids = shared->selectedViewerIDs.get();
                              // erase returns how many ids it removed; 0 means the friend was not
                              // chosen and is added. With {11, 16}, a tap on 16 leaves {11} and
                              // the next one restores it.
                              if (!ids.erase(id)) ids.insert(id);
                              shared->selectedViewerIDs = std::move(ids);
                          })
                .foregroundColor(ZunoTheme::textPrimary())
                .accessibilityIdentifier("MomentViewer-" + std::to_string(f.userID));
        }));
    }
    return List(rows)
        .navigationTitle("选择联系人")
        .accessibilityIdentifier("MomentViewerPickerScreen")
        .task([shared] { return shared->loadViewerFriends(); });
}

} // namespace zuno

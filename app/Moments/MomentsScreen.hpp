#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Moments/MomentMediaPreviewSelection.hpp"
#include "app/Moments/MomentRow.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/ScrollProxy.hpp"

namespace zuno {

class ZunoSession;
namespace moments {
class MomentsStore;
}

// The clock the posts' times are read on, and how often the shown ones are read again.
struct MomentsTimeOptions {
    std::function<Date()> now = [] { return Date::now(); };
    std::chrono::steady_clock::duration tick = std::chrono::seconds(10);
};

// The moments tab's root: owns the tab's one store, wires it to the signed-in session, loads
// the own profile, the first feed page and the cover once, and lists the visible posts under
// the cover header. Opens the detail pages (pushed), the compose sheet and the preview. While the
// tab shows, the loaded posts' likes and comments follow the server every `refreshInterval`, each
// time the tab comes back into view, and for a post whose detail page opens.
class MomentsScreen : public ui::Component {
public:
    explicit MomentsScreen(std::chrono::steady_clock::duration refreshInterval = defaultRefreshInterval(),
                           MomentsTimeOptions times = {});
    // Ten seconds (a build with test hooks takes "ZUNO_MOMENTS_REFRESH_MS" instead).
    static std::chrono::steady_clock::duration defaultRefreshInterval();
    ui::View body() override;

    const std::shared_ptr<moments::MomentsStore>& store() const { return store_; }
    // The viewer: the session's user id, else the access token's, else 0.
    std::int64_t effectiveUserID() const;

    // Pushed pages, by path entry: "detail-<id>", "album-<authorID>", "likes-<id>",
    // "thread-<id>-<commentID>", "visibility-<id>".
    ui::View destination(const std::string& entry);
    void push(const std::string& entry);

private:
    void wire();
    void firstLoad();
    void reloadProfileAndCover();
    void refreshInteractions();
    void compose();
    void profileChanged(std::int64_t userID, std::string nickname, std::string avatarURL);
    void coverPicked(const std::vector<std::string>& files);
    ui::View coverHeader();
    ui::View feedList();
    ui::View root();

    std::shared_ptr<moments::MomentsStore> store_;
    std::chrono::steady_clock::duration refreshInterval_;
    MomentsTimeOptions times_;
    std::shared_ptr<ui::State<std::uint64_t>> timeTicks_ = std::make_shared<ui::State<std::uint64_t>>(0);
    std::shared_ptr<ZunoSession> session_;
    NotificationObservation profileObservation_;
    ui::State<bool> composing_{false};
    bool hasLoaded_ = false;
    ui::State<std::vector<std::string>> path_{};
    ui::ScrollProxy feedScroll_{};
    ui::State<std::optional<MomentMediaPreviewSelection>> previewSelection_{};
    ui::State<bool> pickingCover_{false};
};

} // namespace zuno

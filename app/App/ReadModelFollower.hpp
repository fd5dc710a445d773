#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Storage/ArrivedMessage.hpp"
#include "core/Storage/ReadModelNotification.hpp"
#include "platform/async/Promise.hpp"
#include "platform/foundation/NotificationCenter.hpp"

namespace zuno {

class ConversationStore;
class LocalDatabase;

// Keeps one conversation store in step with the session's read model. A change notification
// names the rows it touched: those are read again and handed to the store as one delta per turn
// of the main executor, however many notifications came in it. A change that names nothing, or
// more conversations than a delta is worth, reloads everything, and so does a reload asked for:
// the reading runs off the main thread, and the changes that come meanwhile follow it.
// Lives on the main executor; notifications may come from any thread.
class ReadModelFollower : public std::enable_shared_from_this<ReadModelFollower> {
public:
    struct Source {
        // The session's read model as it is now; null when it has none.
        std::function<std::shared_ptr<LocalDatabase>()> database;
        std::function<std::int64_t()> currentUserID;
        // Told the multi-person conversations a change touched without a message of theirs (a
        // membership change, most often): the read model holds no member count, the server does.
        std::function<void(std::vector<std::int64_t>)> membershipMayHaveChanged = {};
    };
    // Counts handed to the store (conversations, messages), or the error that stopped a reload.
    struct Outcome {
        std::pair<std::size_t, std::size_t> counts{};
        std::optional<std::string> error;
    };
    using Done = std::function<void(const Outcome&)>;

    // Above this many conversations, one change is read as a full reload.
    static constexpr std::size_t deltaConversationLimit = 256;

    // Follows from now on; `store` also learns where a chat's messages come from when it opens.
    static std::shared_ptr<ReadModelFollower> start(const std::shared_ptr<ConversationStore>& store, Source source);
    ReadModelFollower(std::weak_ptr<ConversationStore> store, Source source);

    const std::weak_ptr<ConversationStore>& store() const { return store_; }
    // Reloads everything off the main thread; `done` runs on the main executor once the store has
    // it (or the reload failed, the store untouched). Not called when the follower stopped.
    void reload(Done done = {});
    // Follows no more: later notifications and a reload under way leave the store alone.
    void stop();
    // Returns once no reload is under way (at once when none is).
    Task<void> untilSettled();
    // Pushed messages, opened and judged, before the database keeps them: the store shows them
    // now (after a reload under way), and the change their write posts reads them back over it.
    void showArrived(std::vector<ArrivedMessage> arrived);

private:
    void take(std::optional<ReadModelChange> change);
    void postApply();
    void applyPending();
    void startReload();
    void reloadFinished(const Outcome& outcome, std::vector<Done> waiters);

    std::weak_ptr<ConversationStore> store_;
    Source source_;
    NotificationObservation observation_;
    bool stopped_ = false;
    // Rows named by changes not applied yet, and whether something unnamed changed.
    std::vector<std::int64_t> pendingConversations_;
    std::vector<std::int64_t> pendingMessages_;
    bool pendingEverything_ = false;
    // Arrived while a reload was under way, shown over what it installs.
    std::vector<ArrivedMessage> pendingArrived_;
    bool applyPosted_ = false;
    bool reloading_ = false;
    std::vector<Done> waiting_;
    // Settled when the reload under way has finished.
    std::shared_ptr<Promise<bool>> settled_;
};

} // namespace zuno

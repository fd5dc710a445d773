#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/Binlog/BinlogSchema.hpp"
#include "platform/foundation/Bytes.hpp"
#include "tests/support/FakeServer.hpp"

namespace zuno::test {

// The server side of object-update sync: an update log per (domain, stream) from which envelopes
// are pushed and diffs answered ("conv"/"diff", "friend"/"diff"), and the current schema
// ("system"/"schema"). Handlers run on the server's thread; every member is guarded by the lock.
class FakeSyncRoutes {
public:
    // Installs the three routes on the server.
    explicit FakeSyncRoutes(FakeServer& server);

    // Records an encoded envelope in its stream's log under the position it carries; diffs
    // answer the frames after a position in position order.
    void append(std::uint32_t domainID, std::int64_t streamID, std::uint64_t position, Bytes envelope);
    // The highest position recorded in a stream's log; 0 when it has none.
    std::uint64_t lastPosition(std::uint32_t domainID, std::int64_t streamID) const;
    // Every frame pushed from now on is first kept where it outlives the process (the development
    // server's file): `keep` is handed the frame and what to do once it is kept, which records it
    // and pushes it. A position is thus never seen before it is kept, and a restart never hands
    // it out again. Frames kept earlier come back through `append`.
    using KeepFrame = std::function<void(std::uint32_t domainID, std::int64_t streamID, std::uint64_t position,
                                         const Bytes& envelope, std::function<void()> kept)>;
    void keepBeforePushing(KeepFrame keep);
    // Appends and pushes to every open connection.
    void appendAndPush(std::uint32_t domainID, std::int64_t streamID, std::uint64_t position, Bytes envelope);
    // Appends and pushes to the connections whose bearer `accept` takes.
    void appendAndPushWhere(std::uint32_t domainID, std::int64_t streamID, std::uint64_t position, Bytes envelope,
                            std::function<bool(const std::string& bearer)> accept);

    // The schema "system"/"schema" answers with; none answers 404.
    void setSchema(std::optional<BinlogSchema> schema);
    // A raw answer for "system"/"schema" (overrides the schema).
    void setRawSchemaAnswer(Bytes data);
    // A raw answer for the next diffs (overrides the log).
    void setRawDiffAnswer(std::optional<Bytes> data);

    // Diff answers leave this late.
    void setDiffDelay(std::chrono::milliseconds delay);

    struct DiffRequest {
        std::string route;
        std::int32_t domainID = 0;
        std::int64_t streamID = 0;
        std::int64_t afterPosition = 0;
        std::int32_t limit = 0;
        bool operator==(const DiffRequest&) const = default;
    };
    std::vector<DiffRequest> diffRequests() const;
    int schemaFetches() const;

private:
    FakeReply answerDiff(const FakeRequest& request, const std::string& route);

    FakeServer& server_;
    mutable std::mutex mutex_;
    std::map<std::pair<std::uint32_t, std::int64_t>, std::map<std::uint64_t, Bytes>> logs_;
    KeepFrame keep_;
    std::optional<BinlogSchema> schema_;
    std::optional<Bytes> rawSchemaAnswer_;
    std::optional<Bytes> rawDiffAnswer_;
    std::vector<DiffRequest> diffRequests_;
    int schemaFetches_ = 0;
    std::chrono::milliseconds diffDelay_{0};
};

} // namespace zuno::test

/*
 * Plays the server's side of a binlog sync: it stores frames by domain, stream and position,
 * answers schema and diff requests from them, and pushes new ones to connected clients. The
 * request handlers run on the server's thread while tests call the setters from their own, so
 * mutex_ guards the shared state. A frame is stored before it is pushed, so a client that answers
 * a push with a diff request finds it in the log.
 */
#include "tests/support/FakeSyncRoutes.hpp"

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/BinlogReader.hpp"
#include "tests/support/ObjectUpdateFixture.hpp"

namespace zuno::test {

// The handlers capture this object, so the server has to be stopped before it is destroyed.
FakeSyncRoutes::FakeSyncRoutes(FakeServer& server) : server_(server) {
    server_.handle("system", "schema", [this](const FakeRequest&) {
        std::lock_guard lock(mutex_);
        ++schemaFetches_;
        // A raw answer outranks the schema and goes out with status 200 whatever its bytes are.
        if (rawSchemaAnswer_) return FakeReply::ok(*rawSchemaAnswer_);
        if (!schema_) return FakeReply::text(404, "no schema");
        return FakeReply::ok(ObjectUpdateFixture::schemaAnswer(*schema_));
    });
    // Both routes read the same logs; the route is only noted in the recorded request.
    server_.handle("conv", "diff", [this](const FakeRequest& r) { return answerDiff(r, "conv"); });
    server_.handle("friend", "diff", [this](const FakeRequest& r) { return answerDiff(r, "friend"); });
}

FakeReply FakeSyncRoutes::answerDiff(const FakeRequest& request, const std::string& route) {
    DiffRequest d;
    d.route = route;
    try {
        // The request is four varints in this order. One that cannot be read gets 400, undelayed,
        // and is not recorded.
        BinlogReader reader(request.envelope.data);
        d.domainID = static_cast<std::int32_t>(reader.readVarint());
        d.streamID = reader.readVarint();
        d.afterPosition = reader.readVarint();
        d.limit = static_cast<std::int32_t>(reader.readVarint());
    } catch (const std::exception&) {
        return FakeReply::text(400, "bad diff request");
    }
    std::lock_guard lock(mutex_);
    diffRequests_.push_back(d);
    if (rawDiffAnswer_) return FakeReply::ok(*rawDiffAnswer_).after(diffDelay_);
    // Pointers into logs_ avoid copying the frames; they stay valid because the lock is held until
    // the answer is built. With frames at 1, 2 and 5, a request after 1 with limit 1 gets only the
    // frame at 2, and a limit of 0 gets none.
    std::vector<const Bytes*> frames;
    auto it = logs_.find({static_cast<std::uint32_t>(d.domainID), d.streamID});
    if (it != logs_.end())
        for (auto f = it->second.upper_bound(static_cast<std::uint64_t>(d.afterPosition));
             f != it->second.end() && static_cast<std::int32_t>(frames.size()) < d.limit; ++f)
            frames.push_back(&f->second);
    Bytes out;
    // The answer is the number of frames followed by each frame in order of position.
    BinlogCodec::appendVarint(out, static_cast<std::int64_t>(frames.size()));
    for (const Bytes* f : frames) BinlogCodec::appendBytes(out, *f);
    return FakeReply::ok(std::move(out)).after(diffDelay_);
}

void FakeSyncRoutes::setDiffDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    diffDelay_ = delay;
}

// Frames may arrive in any order, as the map sorts them by position. A second one at the same
// position replaces the first.
void FakeSyncRoutes::append(std::uint32_t domainID, std::int64_t streamID, std::uint64_t position, Bytes envelope) {
    std::lock_guard lock(mutex_);
    logs_[{domainID, streamID}][position] = std::move(envelope);
}

// Gives 0 for a stream with no frames, which as a diff's starting point means everything above
// position 0.
std::uint64_t FakeSyncRoutes::lastPosition(std::uint32_t domainID, std::int64_t streamID) const {
    std::lock_guard lock(mutex_);
    auto it = logs_.find({domainID, streamID});
    return it == logs_.end() || it->second.empty() ? 0 : it->second.rbegin()->first;
}

void FakeSyncRoutes::keepBeforePushing(KeepFrame keep) {
    std::lock_guard lock(mutex_);
    keep_ = std::move(keep);
}

void FakeSyncRoutes::appendAndPush(std::uint32_t domainID, std::int64_t streamID, std::uint64_t position,
                                   Bytes envelope) {
    appendAndPushWhere(domainID, streamID, position, std::move(envelope), [](const std::string&) { return true; });
}

void FakeSyncRoutes::setSchema(std::optional<BinlogSchema> schema) {
    std::lock_guard lock(mutex_);
    schema_ = std::move(schema);
}

void FakeSyncRoutes::setRawSchemaAnswer(Bytes data) {
    std::lock_guard lock(mutex_);
    rawSchemaAnswer_ = std::move(data);
}

// Passing nullopt brings back the answers built from the logs.
void FakeSyncRoutes::setRawDiffAnswer(std::optional<Bytes> data) {
    std::lock_guard lock(mutex_);
    rawDiffAnswer_ = std::move(data);
}

std::vector<FakeSyncRoutes::DiffRequest> FakeSyncRoutes::diffRequests() const {
    std::lock_guard lock(mutex_);
    return diffRequests_;
}

int FakeSyncRoutes::schemaFetches() const {
    std::lock_guard lock(mutex_);
    return schemaFetches_;
}

void FakeSyncRoutes::appendAndPushWhere(std::uint32_t domainID, std::int64_t streamID, std::uint64_t position,
                                        Bytes envelope, std::function<bool(const std::string& bearer)> accept) {
    KeepFrame keep;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the keeper runs without mutex_ held: its continuation calls append, which
        // takes that lock again.
        keep = keep_;
    }
    if (!keep) {
        // pushWhere waits for the server's thread, where a diff handler may need mutex_, so the
        // lock is already released here.
        append(domainID, streamID, position, envelope);
        server_.pushWhere(std::move(accept), {0, 200, 0, envelope});
        return;
    }
    // Once kept, inside the keeper's locks: the push is queued for the server's thread, not waited for.
    keep(domainID, streamID, position, envelope, [this, domainID, streamID, position, envelope, accept = std::move(accept)] {
        // With a keeper set, the frame is stored and pushed only when the keeper calls this.
        append(domainID, streamID, position, envelope);
        server_.pushLaterWhere(accept, {0, 200, 0, envelope});
    });
}

} // namespace zuno::test

/*
 * Keeps records in one SQLite table, each a body filed under a part and a key. Records reach it in
 * two ways: writeStaged writes what has been queued and drops it from the queue once committed,
 * and sync compares a part's full contents with the last known ones and writes just the
 * differences. Both go through transaction, which can nest. Without a file there is no database:
 * reads find nothing and a transaction simply runs its body.
 */
#include "tests/support/fake/WorldStore.hpp"

#include "core/Storage/Database.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno::fake {

namespace {

Bytes bytesOfBody(const std::string& body) { return Bytes(body.begin(), body.end()); }

std::string bodyOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

} // namespace

WorldStore::WorldStore(std::optional<std::filesystem::path> file) {
    if (!file) return;
    file_ = *file;
    // The directory has to exist before the database is opened in it. A bare file name has no
    // parent path, so there is nothing to make.
    if (file->has_parent_path()) paths::ensurePrivateDirectory(file->parent_path());
    db_ = std::make_unique<sql::Database>(*file);
    db_->write([&] {
        db_->execute("CREATE TABLE IF NOT EXISTS records (part TEXT NOT NULL, key TEXT NOT NULL, body BLOB NOT NULL, "
                     "PRIMARY KEY (part, key)) WITHOUT ROWID");
    });
}

WorldStore::~WorldStore() = default;

// Calls may nest, and depth_ tells them apart: the outermost one resets the count of staged
// records, and after its body it passes that count to the hook, still inside the database write.
void WorldStore::transaction(const std::function<void()>& body) {
    if (!db_) return body();
    db_->write([&] {
        if (depth_ == 0) stagedWritten_ = 0;
        ++depth_;
        // Lowers the depth on every way out, including an exception from the body, so the next
        // transaction starts from 0 again.
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{depth_};
        body();
        if (depth_ > 1) return;
        // Copied under the lock and called without it, so the hook may itself take the staged
        // mutex.
        std::function<void(std::size_t)> hook;
        {
            std::lock_guard lock(stagedMutex_);
            hook = beforeCommit_;
        }
        if (hook) hook(stagedWritten_);
    });
}

// Works on a copy, so records can be staged while the write runs. If the copy ends with number 5
// and number 6 arrives meanwhile, the commit clears those up to 5 and leaves 6 for the next call.
void WorldStore::writeStaged() {
    std::vector<Staged> staged;
    {
        std::lock_guard lock(stagedMutex_);
        staged = staged_;
    }
    if (staged.empty()) return;
    transaction([&] {
        // When one key was staged twice, the later body replaces the earlier one, as they are
        // written in queue order.
        for (const auto& s : staged) writeRecord(s.part, s.key, s.body);
        stagedWritten_ += staged.size();
        // Only once they are on disk: a rollback leaves them staged for the next transaction.
        db_->afterCommit([this, upTo = staged.back().number] {
            // Callbacks are moved out under the lock and run after it is released, so they may
            // stage new records.
            std::vector<std::function<void()>> kept;
            {
                std::lock_guard lock(stagedMutex_);
                for (auto& s : staged_)
                    if (s.number <= upTo && s.onKept) kept.push_back(std::move(s.onKept));
                std::erase_if(staged_, [&](const Staged& s) { return s.number <= upTo; });
            }
            for (auto& fn : kept) fn();
        });
    });
}

void WorldStore::afterCommit(std::function<void()> fn) {
    // Without a database there is no commit to wait for, and fn is dropped without being called.
    if (db_) db_->afterCommit(std::move(fn));
}

void WorldStore::writeRecord(std::string_view part, const std::string& key, const std::string& body) {
    db_->writeJoining([&] {
        // A new key is inserted and an existing one has its body replaced, so callers need not
        // know which it is.
        auto& st = db_->prepared("INSERT INTO records (part, key, body) VALUES (?, ?, ?) "
                                 "ON CONFLICT (part, key) DO UPDATE SET body = excluded.body");
        st.bindAll(std::vector<sql::Value>{std::string(part), key, bytesOfBody(body)});
        st.run();
    });
}

void WorldStore::removeRecord(std::string_view part, const std::string& key) {
    db_->writeJoining([&] {
        auto& st = db_->prepared("DELETE FROM records WHERE part = ? AND key = ?");
        st.bindAll(std::vector<sql::Value>{std::string(part), key});
        st.run();
    });
}

void WorldStore::forEach(std::string_view part,
                         const std::function<void(const std::string& key, const std::string& body)>& fn) const {
    if (!db_) return;
    // Read first, then hand out: fn may write.
    std::vector<std::pair<std::string, std::string>> rows;
    db_->read([&] {
        auto& st = db_->prepared("SELECT key, body FROM records WHERE part = ?");
        st.bind(1, std::string(part));
        while (st.step()) rows.emplace_back(st.textAt(0), bodyOf(st.blobAt(1)));
        st.reset();
    });
    for (const auto& [key, body] : rows) fn(key, body);
}

std::optional<std::string> WorldStore::find(std::string_view part, const std::string& key) const {
    if (!db_) return std::nullopt;
    return db_->read([&]() -> std::optional<std::string> {
        auto& st = db_->prepared("SELECT body FROM records WHERE part = ? AND key = ?");
        st.bindAll(std::vector<sql::Value>{std::string(part), key});
        std::optional<std::string> body;
        if (st.step()) body = bodyOf(st.blobAt(0));
        // The statement stopped at its first row, so the reset ends its read; the body has been
        // copied out by then.
        st.reset();
        return body;
    });
}

// The map must be the complete contents of the part, since a key missing from it is deleted. From
// {a:1, b:2} to {a:1, c:3}, c is written, b is removed and a is left alone.
void WorldStore::sync(std::string_view part, std::map<std::string, std::string> now) {
    auto synced = synced_.find(part);
    if (synced == synced_.end()) {
        // The first sync of a part compares with what the file holds.
        std::map<std::string, std::string> stored;
        forEach(part, [&](const std::string& key, const std::string& body) { stored.emplace(key, body); });
        synced = synced_.emplace(std::string(part), std::move(stored)).first;
    }
    auto& before = synced->second;
    transaction([&] {
        for (const auto& [key, body] : now) {
            auto it = before.find(key);
            if (it == before.end() || it->second != body) writeRecord(part, key, body);
        }
        for (const auto& [key, body] : before)
            if (!now.contains(key)) removeRecord(part, key);
    });
    // Replaced only after the transaction has returned: if it throws, the old contents stay and
    // the next sync finds the same differences again.
    before = std::move(now);
}

} // namespace zuno::fake

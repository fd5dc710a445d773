#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Storage/SqlValue.hpp"
#include "core/Storage/Statement.hpp"

struct sqlite3;

namespace zuno::sql {

// One SQLite connection whose work is serialised: every read or write runs under the
// connection's lock, inside one transaction, and the calling thread blocks until it is done.
// A read or write started from inside another one on the same thread joins it through a
// savepoint, so several operations can be made one atomic unit.
class Database {
public:
    // nullopt opens a private in-memory database. A file is created 0600 when absent, and kept
    // 0600 with its -wal and -shm companions; it runs in WAL mode.
    explicit Database(const std::optional<std::filesystem::path>& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    template <class F>
    decltype(auto) write(F&& body) {
        return transact(Kind::write, std::forward<F>(body));
    }
    // A write that, inside a transaction, becomes part of it without a savepoint of its own
    // (savepoints copy every page they touch); alone it is a transaction. If it fails half-way
    // inside one, what undoes it is the enclosing transaction or savepoint, so it suits a body
    // that makes one change (SQLite undoes a failed statement by itself, triggers included) or a
    // caller that lets the failure through its own savepoint.
    template <class F>
    decltype(auto) writeJoining(F&& body) {
        return transact(Kind::joining, std::forward<F>(body));
    }
    template <class F>
    decltype(auto) read(F&& body) {
        return transact(Kind::read, std::forward<F>(body));
    }

    // The following are for use inside read() or write().
    void execute(std::string_view script);
    std::int64_t run(std::string_view sql, std::span<const Value> args = {});
    std::int64_t run(std::string_view sql, std::initializer_list<Value> args) {
        return run(sql, std::span<const Value>(args.begin(), args.size()));
    }
    // A statement prepared once per connection and rewound (bindings cleared) for each use.
    Statement& prepared(std::string_view sql);
    std::int64_t changes() const;
    // Runs fn once the outermost transaction has committed, outside the lock, on this thread;
    // dropped when the transaction (or the savepoint fn was registered in) rolls back.
    void afterCommit(std::function<void()> fn);
    bool inTransaction() const { return depth_ > 0; }

    const std::optional<std::filesystem::path>& path() const { return path_; }

private:
    using Callbacks = std::vector<std::function<void()>>;

    enum class Kind { read, write, joining };

    template <class F>
    auto transact(Kind kind, F&& body) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        std::unique_lock lock(mutex_);
        // A read inside a transaction already sees one consistent state and changes nothing,
        // so it needs no savepoint of its own; a joining write leaves undoing to the enclosing one.
        if (kind != Kind::write && depth_ > 0) {
            ensureTransactionAlive();
            return std::invoke(body);
        }
        begin(kind != Kind::read);
        Callbacks after;
        if constexpr (std::is_void_v<R>) {
            try {
                std::invoke(body);
                after = commit();
            } catch (...) {
                rollback();
                throw;
            }
            lock.unlock();
            runCallbacks(after);
        } else {
            std::optional<R> result;
            try {
                result.emplace(std::invoke(body));
                after = commit();
            } catch (...) {
                rollback();
                throw;
            }
            lock.unlock();
            runCallbacks(after);
            return std::move(*result);
        }
    }

    void begin(bool write);
    void ensureTransactionAlive() const;
    void runControl(std::string_view sql);
    Callbacks commit();
    void rollback() noexcept;
    // Rewinds what was handed out and left running; `forget` when no transaction is open any more.
    void resetBusyStatements(bool forget) noexcept;
    static void runCallbacks(Callbacks& callbacks);

    std::optional<std::filesystem::path> path_;
    sqlite3* db_ = nullptr;
    std::recursive_mutex mutex_;
    int depth_ = 0;
    std::vector<std::pair<int, std::function<void()>>> pending_;
    // Looked up by the caller's string_view, without building a string per statement run.
    struct SqlHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view sql) const noexcept { return std::hash<std::string_view>{}(sql); }
    };
    std::unordered_map<std::string, std::unique_ptr<Statement>, SqlHash, std::equal_to<>> cache_;
    // The statements handed out since the outermost transaction began: only these can be left
    // running, and walking every statement of the connection at each commit costs more than it.
    std::vector<Statement*> handedOut_;
    // "SAVEPOINT sN", "RELEASE sN" and "ROLLBACK TO sN; RELEASE sN" by depth, built once.
    std::vector<std::string> savepointSql_, releaseSql_, rollbackToSql_;
    void growSavepointSql();
};

} // namespace zuno::sql

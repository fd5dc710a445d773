#include "core/Storage/Database.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include "core/Storage/DatabaseError.hpp"

namespace zuno::sql {

namespace {

// SQLite gives -wal and -shm the mode of the main file, so creating that one 0600 is enough;
// files left by an older build with wider modes are tightened. A link in the file's place is
// neither followed nor changed: whoever planted it must not get our data or our chmod.
void preparePrivateFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == ELOOP) throw DatabaseError::sqlite(SQLITE_CANTOPEN_SYMLINK, "open: database file is a symbolic link");
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        auto companion = path.string() + suffix;
        struct stat st {};
        if (::lstat(companion.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0077))
            ::chmod(companion.c_str(), 0600);
    }
}

} // namespace

Database::Database(const std::optional<std::filesystem::path>& path) : path_(path) {
    if (path_) preparePrivateFile(*path_);
    std::string name = path_ ? path_->string() : std::string(":memory:");
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE |
                SQLITE_OPEN_NOFOLLOW;
    int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DatabaseError::sqlite(rc, "open: " + msg);
    }
    try {
        sqlite3_busy_timeout(db_, 5000);
        if (path_) {
            // Reading the journal mode also proves the file is a database.
            Statement wal(db_, "PRAGMA journal_mode = WAL");
            if (!wal.step() || wal.textAt(0) != "wal")
                throw DatabaseError::sqlite(SQLITE_ERROR, "open: cannot enable WAL");
            wal.reset();
            // In WAL mode NORMAL keeps every commit across a process crash and never corrupts.
            execute("PRAGMA synchronous = NORMAL");
            // Savepoint journals of nested writes stay in memory instead of a temporary file.
            execute("PRAGMA temp_store = MEMORY");
        } else {
            execute("SELECT 1");
        }
    } catch (...) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

Database::~Database() {
    cache_.clear();
    sqlite3_close_v2(db_);
}

void Database::execute(std::string_view script) {
    ensureTransactionAlive();
    std::string s(script);
    char* err = nullptr;
    int rc = sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw DatabaseError::sqlite(sqlite3_extended_errcode(db_), msg + " (" + s + ")");
    }
}

std::int64_t Database::run(std::string_view sql, std::span<const Value> args) {
    Statement& st = prepared(sql);
    st.bindAll(args);
    st.run();
    st.reset();
    return changes();
}

Statement& Database::prepared(std::string_view sql) {
    ensureTransactionAlive();
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        it = cache_.emplace(std::string(sql), std::make_unique<Statement>(db_, sql)).first;
    } else {
        it->second->reset();
    }
    Statement& st = *it->second;
    if (!st.handedOut_) {
        st.handedOut_ = true;
        handedOut_.push_back(&st);
    }
    return st;
}

// SQLite may end a transaction on its own after some errors (a full disk, I/O, memory). A body
// that caught such an error would otherwise go on in autocommit mode, where each statement or
// savepoint lands by itself: half of what was meant to be one unit.
void Database::ensureTransactionAlive() const {
    if (depth_ > 0 && sqlite3_get_autocommit(db_))
        throw DatabaseError::sqlite(SQLITE_ABORT_ROLLBACK, "the transaction was rolled back");
}

std::int64_t Database::changes() const { return sqlite3_changes64(db_); }

void Database::afterCommit(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        if (depth_ > 0) {
            pending_.emplace_back(depth_, std::move(fn));
            return;
        }
    }
    // Not inside a transaction: nothing can roll it back.
    fn();
}

void Database::growSavepointSql() {
    const auto n = std::to_string(savepointSql_.size());
    savepointSql_.push_back("SAVEPOINT s" + n);
    releaseSql_.push_back("RELEASE s" + n);
    rollbackToSql_.push_back("ROLLBACK TO s" + n + "; RELEASE s" + n);
}

void Database::begin(bool write) {
    if (depth_ == 0) {
        runControl(write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
    } else {
        while (savepointSql_.size() <= static_cast<std::size_t>(depth_)) growSavepointSql();
        runControl(savepointSql_[static_cast<std::size_t>(depth_)]);
    }
    ++depth_;
}

// Transaction control runs for every operation, so its statements are prepared once too.
void Database::runControl(std::string_view sql) {
    Statement& st = prepared(sql);
    st.run();
    st.reset();
}

Database::Callbacks Database::commit() {
    resetBusyStatements(false);
    if (depth_ == 1) {
        runControl("COMMIT");
        resetBusyStatements(true);
        depth_ = 0;
        Callbacks out;
        out.reserve(pending_.size());
        for (auto& [d, fn] : pending_) out.push_back(std::move(fn));
        pending_.clear();
        return out;
    }
    runControl(releaseSql_[static_cast<std::size_t>(depth_ - 1)]);
    --depth_;
    for (auto& [d, fn] : pending_)
        if (d > depth_) d = depth_;
    return {};
}

void Database::rollback() noexcept {
    resetBusyStatements(depth_ <= 1);
    if (depth_ == 0) return;
    const char* sql = depth_ == 1 ? "ROLLBACK" : rollbackToSql_[static_cast<std::size_t>(depth_ - 1)].c_str();
    sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (depth_ == 1 && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    std::erase_if(pending_, [this](const auto& p) { return p.first >= depth_; });
    --depth_;
}

void Database::resetBusyStatements(bool forget) noexcept {
    for (Statement* st : handedOut_) {
        if (st->busy()) sqlite3_reset(st->stmt_);
        if (forget) st->handedOut_ = false;
    }
    if (forget) handedOut_.clear();
}

void Database::runCallbacks(Callbacks& callbacks) {
    for (auto& fn : callbacks) fn();
}

} // namespace zuno::sql

#pragma once
// Where the development server keeps its world between runs: one SQLite file of records. A record
// is one entry of one part of the state ("user", "message", ...) under its key; its body is the
// entry as JSON (WorldRecords.hpp says which fields), or the raw bytes of a Bytes entry. Keys are
// the entry's key as JSON text.
// Without a file nothing is kept and every call returns at once: the tests' world stays in memory.
// Include this only from .cpp files (it brings nlohmann/json).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Bytes.hpp"

namespace zuno::sql {
class Database;
}

namespace zuno::fake {

class WorldStore {
public:
    // No file: keeps nothing. A file is created 0600 when absent.
    explicit WorldStore(std::optional<std::filesystem::path> file = std::nullopt);
    ~WorldStore();
    WorldStore(const WorldStore&) = delete;
    WorldStore& operator=(const WorldStore&) = delete;

    bool keeps() const { return db_ != nullptr; }
    // The file; empty when nothing is kept.
    const std::filesystem::path& file() const { return file_; }

    // The records written inside `body` commit together, or none does. Transactions nest.
    void transaction(const std::function<void()>& body);

    // A record written later, by whoever calls `writeStaged` in a transaction, rather than now: a
    // record that belongs to a change (a push on its way out) is kept with that change. It stays
    // staged until a transaction that wrote it commits; then `onKept` runs, in the order the
    // records were staged, still inside the committing caller's locks (so it must not wait).
    template <class K, class V>
    void stage(std::string_view part, const K& key, const V& value, std::function<void()> onKept = {}) {
        if (!keeps()) return;
        std::lock_guard lock(stagedMutex_);
        staged_.push_back({++lastStaged_, std::string(part), keyText(key), encode(value), std::move(onKept)});
    }
    // Writes what is staged into the transaction around this call.
    void writeStaged();

    // Runs as each outermost transaction is about to commit, with how many staged records were
    // written in it (0: none); throwing fails the keep. For tests.
    void beforeCommit(std::function<void(std::size_t staged)> hook) {
        std::lock_guard lock(stagedMutex_);
        beforeCommit_ = std::move(hook);
    }
    // Runs fn once the outermost transaction around this call has committed (at once outside one);
    // dropped when it rolls back.
    void afterCommit(std::function<void()> fn);

    // One entry of a map, a set or a vector (by index): written as it is now, or removed when the
    // container no longer holds it.
    template <class K, class V, class C>
    void keep(std::string_view part, const std::map<K, V, C>& map, const K& key) {
        if (!keeps()) return;
        if (auto it = map.find(key); it != map.end()) writeRecord(part, keyText(key), encode(it->second));
        else removeRecord(part, keyText(key));
    }
    template <class K, class C>
    void keep(std::string_view part, const std::set<K, C>& set, const K& key) {
        if (!keeps()) return;
        if (set.contains(key)) writeRecord(part, keyText(key), "true");
        else removeRecord(part, keyText(key));
    }
    template <class V>
    void keep(std::string_view part, const std::vector<V>& list, std::size_t index) {
        if (!keeps()) return;
        if (index < list.size()) writeRecord(part, keyText(index), encode(list[index]));
        else removeRecord(part, keyText(index));
    }
    // A single value or a record of a part that is not a container.
    template <class K, class V>
    void put(std::string_view part, const K& key, const V& value) {
        if (keeps()) writeRecord(part, keyText(key), encode(value));
    }
    template <class K>
    void erase(std::string_view part, const K& key) {
        if (keeps()) removeRecord(part, keyText(key));
    }

    // Brings a whole map to the store, writing only the entries that differ from what this store
    // last wrote or restored of the part, and removing those that are gone. For small parts whose
    // changes are not tracked one by one.
    template <class K, class V, class C>
    void keepAll(std::string_view part, const std::map<K, V, C>& map) {
        if (!keeps()) return;
        std::map<std::string, std::string> now;
        for (const auto& [k, v] : map) now.emplace(keyText(k), encode(v));
        sync(part, std::move(now));
    }

    // What the store holds of a part, added to the container (nothing without a file).
    template <class K, class V, class C>
    void restore(std::string_view part, std::map<K, V, C>& map) const {
        forEach(part, [&](const std::string& key, const std::string& body) { map[keyOf<K>(key)] = decode<V>(body); });
    }
    template <class K, class C>
    void restore(std::string_view part, std::set<K, C>& set) const {
        forEach(part, [&](const std::string& key, const std::string&) { set.insert(keyOf<K>(key)); });
    }
    template <class V>
    void restore(std::string_view part, std::vector<V>& list) const {
        std::map<std::size_t, V> byIndex;
        restore(part, byIndex);
        for (auto& [i, v] : byIndex) list.push_back(std::move(v));
    }
    template <class V, class K>
    std::optional<V> get(std::string_view part, const K& key) const {
        auto body = find(part, keyText(key));
        if (!body) return std::nullopt;
        return decode<V>(*body);
    }

private:
    template <class K>
    static std::string keyText(const K& key) {
        return nlohmann::json(key).dump();
    }
    template <class K>
    static K keyOf(const std::string& text) {
        return nlohmann::json::parse(text).get<K>();
    }
    // JSON text, or the raw bytes of a Bytes entry.
    template <class V>
    static std::string encode(const V& value) {
        if constexpr (std::is_same_v<V, Bytes>) return std::string(value.begin(), value.end());
        else return nlohmann::json(value).dump();
    }
    template <class V>
    static V decode(const std::string& body) {
        if constexpr (std::is_same_v<V, Bytes>) return Bytes(body.begin(), body.end());
        else return nlohmann::json::parse(body).get<V>();
    }

    void writeRecord(std::string_view part, const std::string& key, const std::string& body);
    void removeRecord(std::string_view part, const std::string& key);
    void sync(std::string_view part, std::map<std::string, std::string> now);
    void forEach(std::string_view part, const std::function<void(const std::string& key, const std::string& body)>& fn) const;
    std::optional<std::string> find(std::string_view part, const std::string& key) const;

    struct Staged {
        std::uint64_t number = 0;
        std::string part, key, body;
        std::function<void()> onKept;
    };

    std::filesystem::path file_;
    std::unique_ptr<sql::Database> db_;
    // Outermost transaction when 1, and the staged records it carries; only touched inside a
    // transaction, under the database's lock.
    int depth_ = 0;
    std::size_t stagedWritten_ = 0;
    std::mutex stagedMutex_;
    std::function<void(std::size_t)> beforeCommit_;
    std::vector<Staged> staged_;
    std::uint64_t lastStaged_ = 0;
    // What keepAll last brought to the store, by part.
    std::map<std::string, std::map<std::string, std::string>, std::less<>> synced_;
};

} // namespace zuno::fake

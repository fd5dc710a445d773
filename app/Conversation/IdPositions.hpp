#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zuno {

// Where each id sits in a list of rows with distinct ids, so a lookup does not walk the list.
// Kept beside a published list and told the list's write count: a position found is checked
// against the row before it is answered, and an id that moved rebuilds a stale index, so rows
// edited in place cost nothing while inserts and removals cost one rebuild at the next lookup
// that needs it. An id the index never held is most likely new (a row about to be added): it is
// looked for along the list, from its end, and rebuilds the index only when it is there.
class IdPositions {
public:
    template <class Row>
    std::optional<std::size_t> find(const std::vector<Row>& rows, std::uint64_t version, std::int64_t id) {
        const auto it = positions_.find(id);
        if (it != positions_.end() && it->second < rows.size() && rows[it->second].id == id) return it->second;
        if (built_ && version == version_) return std::nullopt;
        if (built_ && it == positions_.end()) {
            bool present = false;
            for (auto row = rows.rbegin(); row != rows.rend() && !present; ++row) present = row->id == id;
            if (!present) return std::nullopt;
        }
        positions_.clear();
        positions_.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) positions_.emplace(rows[i].id, i);
        version_ = version;
        built_ = true;
        ++builds_;
        const auto found = positions_.find(id);
        if (found == positions_.end()) return std::nullopt;
        return found->second;
    }

    // A row was put in at `at` by the write that made `version`: an index current just before
    // stays current, moving only the rows after it. One gone stale through edits in place still
    // learns the place of a row added at the end (no other row moved for it).
    template <class Row>
    void noteInserted(const std::vector<Row>& rows, std::uint64_t version, std::size_t at) {
        if (!built_ || at >= rows.size()) return;
        if (version_ + 1 == version) {
            for (std::size_t i = at; i < rows.size(); ++i) positions_[rows[i].id] = i;
            version_ = version;
        } else if (at + 1 == rows.size()) {
            positions_[rows[at].id] = at;
        }
    }

    // How often the index was built from the whole list.
    std::size_t builds() const { return builds_; }

private:
    std::unordered_map<std::int64_t, std::size_t> positions_;
    std::uint64_t version_ = 0;
    bool built_ = false;
    std::size_t builds_ = 0;
};

} // namespace zuno

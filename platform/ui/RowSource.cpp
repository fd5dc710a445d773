/*
 * Finds a row by asking keys in order until one matches, and hands a source to a group node.
 */
#include "platform/ui/RowSource.hpp"

namespace zuno::ui {

std::optional<std::size_t> RowSource::find(std::string_view anchor) const {
    for (std::size_t i = 0, n = count(); i < n; ++i)
        if (key(i) == anchor) return i;
    return std::nullopt;
}

View Rows(std::shared_ptr<RowSource> source) {
    View v(makeNode(Kind::group));
    v->details().rows = std::move(source);
    return v;
}

} // namespace zuno::ui

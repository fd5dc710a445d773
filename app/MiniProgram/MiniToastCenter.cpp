/*
 * Keeps the visible toasts in one published list: show appends a toast and returns the id that
 * hide needs to remove it.
 */
#include "app/MiniProgram/MiniToastCenter.hpp"

#include <algorithm>

namespace zuno {

std::shared_ptr<MiniToastCenter> MiniToastCenter::shared() {
    static const auto center = std::make_shared<MiniToastCenter>();
    return center;
}

void MiniToastCenter::presenterDisappeared() {
    // Stops at zero, so an unmatched call cannot cancel a later presenterAppeared.
    if (presenters_ > 0) --presenters_;
}

std::uint64_t MiniToastCenter::show(std::string message) {
    const std::uint64_t id = nextID_++;
    toasts.modify([&](auto& list) { list.push_back({id, std::move(message)}); });
    return id;
}

void MiniToastCenter::hide(std::uint64_t id) {
    // An unknown or already hidden id leaves the published list untouched.
    if (std::none_of(toasts.get().begin(), toasts.get().end(), [id](const Toast& t) { return t.id == id; })) return;
    toasts.modify([id](auto& list) { std::erase_if(list, [id](const Toast& t) { return t.id == id; }); });
}

} // namespace zuno

#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Published.hpp"

namespace zuno {

// The toasts a mini program asked for, drawn by whichever screen presents them (the stand-in
// for the key window). Without a presenting screen nothing can be shown.
class MiniToastCenter : public ObservableObject {
public:
    struct Toast {
        std::uint64_t id = 0;
        std::string message;
        bool operator==(const Toast&) const = default;
    };

    Published<std::vector<Toast>> toasts{this};

    static std::shared_ptr<MiniToastCenter> shared();

    bool canShow() const { return presenters_ > 0; }
    void presenterAppeared() { ++presenters_; }
    void presenterDisappeared();

    // Toasts are not queued: each one stands beside the others until hidden.
    std::uint64_t show(std::string message);
    void hide(std::uint64_t id);

private:
    int presenters_ = 0;
    std::uint64_t nextID_ = 1;
};

} // namespace zuno

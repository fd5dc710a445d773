#pragma once
#include <string>

#include "platform/ui/Views.hpp"

namespace zuno {

// The user's own code with name and handle. The code is drawn afresh on every evaluation.
struct ZunoMyQRCodeCard {
    std::string payload;  // the text to encode; empty while nobody is signed in
    std::string name;
    std::string handle;  // may be empty

    ui::View body() const;
};

} // namespace zuno

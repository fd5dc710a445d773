#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "app/MiniProgram/MiniProgramModels.hpp"

namespace zuno {

// What a web container shows: a web page, an installed mini program, or a development page.
struct ZunoWebViewConfig {
    struct Browser {
        std::string url;
        bool operator==(const Browser&) const = default;
    };
    struct Mini {
        IOSMiniManifest manifest;
        std::filesystem::path packagePath;
        bool operator==(const Mini&) const = default;
    };
    struct MiniDev {
        std::string url;
        bool operator==(const MiniDev&) const = default;
    };
    enum class NavigationDecision { allow, cancel };

    std::variant<Browser, Mini, MiniDev> kind;

    bool isMiniProgram() const;
    std::string title() const;
    // The first address loaded: for a program "zuno-mini://" + app id + "/" + entry, unescaped.
    std::string initialAddress() const;
    // A program without open network access never navigates to an http or https address.
    NavigationDecision decidePolicy(std::string_view url) const;

    bool operator==(const ZunoWebViewConfig&) const = default;
};

} // namespace zuno

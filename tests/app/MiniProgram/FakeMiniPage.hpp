#pragma once
#include <string>
#include <vector>

#include "app/WebView/WebEngine.hpp"

namespace zuno::test {

// A page that keeps every script the host evaluates in it, in order.
struct FakeMiniPage : WebEngine {
    std::vector<std::string> evaluated;
    void evaluateJavaScript(const std::string& script) override { evaluated.push_back(script); }
};

} // namespace zuno::test

#pragma once
#include <string>

namespace zuno {

// The page a web container shows, as the host sees it: something a script can be evaluated in.
// The browser backing hands the bridge's answers to the sandboxed frame; headless tests use a
// scripted fake that records what was evaluated.
class WebEngine {
public:
    virtual ~WebEngine() = default;
    virtual void evaluateJavaScript(const std::string& script) = 0;
};

} // namespace zuno

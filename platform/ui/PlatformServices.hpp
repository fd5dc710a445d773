#pragma once
#include <string>

namespace zuno::ui {

// Stand-ins for the platform's pasteboard, haptics and URL opening.
class Pasteboard {
public:
    static Pasteboard& general();
    void setString(std::string s) { string_ = std::move(s); }
    const std::string& string() const { return string_; }

private:
    std::string string_;
};

// Haptics do nothing here; the count lets tests see that one was played.
struct Haptics {
    static void impact(const std::string& style = "light");
    // A notification feedback: "success", "warning" or "error".
    static void notification(const std::string& kind);
    static int played();
    // The style or kind of the last one played; empty when none.
    static std::string last();
    static void reset();
};

// Opens http, https, mailto and tel addresses through the host's handler (the browser page);
// refuses everything else.
bool openURL(const std::string& url);

} // namespace zuno::ui

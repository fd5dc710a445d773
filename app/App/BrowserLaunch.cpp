/*
 * Writes a redirect page into the data folder and returns, without running it, the argument list
 * that opens that page.
 */
#include "app/App/BrowserLaunch.hpp"

#include "platform/foundation/Paths.hpp"
#include "platform/ui/HtmlEscape.hpp"

namespace zuno {

std::string forwardingPage(const std::string& pageURL) {
    // Escaped because it lands inside two quoted attributes, where a raw quote would end the
    // attribute early. The body link is there for a browser that does not follow the refresh.
    const auto to = ui::escapeHtml(pageURL);
    return "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"referrer\" content=\"no-referrer\">"
           "<meta http-equiv=\"refresh\" content=\"0;url=" + to + "\"><title>Zunora</title></head>"
           "<body><a href=\"" + to + "\">Zunora</a></body></html>";
}

std::filesystem::path forwardingFile(const std::filesystem::path& dataFolder) { return dataFolder / "open.html"; }

std::vector<std::string> browserOpenCommand(const std::string& pageURL, const std::filesystem::path& dataFolder) {
    paths::ensurePrivateDirectory(dataFolder);
    const auto file = forwardingFile(dataFolder);
    paths::writeFileAtomically(file, forwardingPage(pageURL));
    return {"xdg-open", "file://" + file.string()};
}

} // namespace zuno

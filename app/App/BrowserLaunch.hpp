#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace zuno {

// The command that opens the page in the desktop's browser. A command line is readable by every
// local user, so the page's address with its secret never goes on it: the page is written into
// a private forwarding file ("open.html", 0600, in the 0700 data folder) that sends the browser
// on, and the command names that file.
std::vector<std::string> browserOpenCommand(const std::string& pageURL, const std::filesystem::path& dataFolder);

// Where the forwarding file is; the app removes it when it stops, as its address ends then.
std::filesystem::path forwardingFile(const std::filesystem::path& dataFolder);

// The forwarding file's markup: an immediate redirect to the page, telling it no referrer.
std::string forwardingPage(const std::string& pageURL);

} // namespace zuno

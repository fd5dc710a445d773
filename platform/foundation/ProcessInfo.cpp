/*
 * Keeps a process-wide copy of the launch arguments behind a mutex, and asks the system for the
 * environment and host name on each call.
 */
#include "platform/foundation/ProcessInfo.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace zuno::processInfo {

namespace {
std::mutex& argumentsMutex() {
    static std::mutex m;
    return m;
}
std::vector<std::string>& storedArguments() {
    static std::vector<std::string> args;
    return args;
}
} // namespace

void setArguments(std::vector<std::string> arguments) {
    std::lock_guard lock(argumentsMutex());
    storedArguments() = std::move(arguments);
}

std::vector<std::string> arguments() {
    std::lock_guard lock(argumentsMutex());
    // Copied while the lock is held, so a later setArguments cannot change what the caller reads.
    return storedArguments();
}

bool hasArgument(const std::string& argument) {
    std::lock_guard lock(argumentsMutex());
    const auto& args = storedArguments();
    return std::find(args.begin(), args.end(), argument) != args.end();
}

std::optional<std::string> environment(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

std::string hostName() {
    char buf[256] = {};
    // The last byte of the zeroed buffer is held back, so the text stays terminated even if a long
    // name is cut.
    if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return "Linux";
    return buf;
}

} // namespace zuno::processInfo

/*
 * Sends log lines to the installed sink or to stderr, under one mutex, so the sink cannot be
 * swapped while a line is being delivered.
 */
#include "platform/foundation/Log.hpp"

#include <cstdio>
#include <mutex>

namespace zuno {

namespace {
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
LogSink& sinkSlot() {
    static LogSink s;
    return s;
}
} // namespace

void logLine(std::string_view line) {
    std::lock_guard lock(logMutex());
    // An empty std::function tests false, so without a sink the line goes on to stderr. The sink
    // runs with the mutex held and must not call logLine or setLogSink.
    if (auto& sink = sinkSlot()) {
        sink(std::string(line));
        return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

std::string escapeForLog(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            // 0x1b becomes "\x1b"; bytes from 0x80 up pass through, which keeps UTF-8 text intact.
            out += "\\x";
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0xf]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

void setLogSink(LogSink sink) {
    std::lock_guard lock(logMutex());
    sinkSlot() = std::move(sink);
}

} // namespace zuno

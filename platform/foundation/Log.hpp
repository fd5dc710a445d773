#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace zuno {

// The platform log: one plain line per event, to stderr unless a sink captures it.
// Callers pass the bracketed tag as the start of the line; never a secret.
void logLine(std::string_view line);

// A flag as log lines write it: "true" or "false".
inline const char* logFlag(bool value) { return value ? "true" : "false"; }

// Replaces CR, LF and other control characters so text from outside cannot forge lines.
std::string escapeForLog(std::string_view text);

// The UI tests' diagnostic lines ("[UITEST] ..."), some per frame, are written only in builds with
// the test hooks: `if constexpr (uiTestLogging) logLine(...)` costs nothing elsewhere.
#ifdef ZUNO_TEST_HOOKS
inline constexpr bool uiTestLogging = true;
#else
inline constexpr bool uiTestLogging = false;
#endif

// Test hook: while a sink is installed, lines go to it instead of stderr.
using LogSink = std::function<void(const std::string&)>;
void setLogSink(LogSink sink);

} // namespace zuno

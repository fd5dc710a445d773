#pragma once

namespace zuno {

// Posted (no user info) after the read model changed: a projection, or a local deletion.
inline constexpr const char* localReadModelDidChangeNotification = "ZunoCore.LocalReadModelDidChange";

} // namespace zuno

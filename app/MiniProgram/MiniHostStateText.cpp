/*
 * Turns a host state into short display text. std::visit picks the overload for the active case,
 * and the two cases that carry a string send it through the escaping helper.
 */
#include "app/MiniProgram/MiniHostStateText.hpp"

namespace zuno {

namespace {

// A message a"b comes out as "a\"b"; tabs and line breaks become two-character escapes, so they
// cannot split the row. Other bytes pass through unchanged.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

// There is no generic fallback, so a new state without an overload here stops the build at
// std::visit.
struct Namer {
    std::string operator()(const mini_host_state::Idle&) const { return "idle"; }
    std::string operator()(const mini_host_state::LoadingManifest&) const { return "loadingManifest"; }
    std::string operator()(const mini_host_state::PermissionRequired&) const { return "permissionRequired"; }
    std::string operator()(const mini_host_state::BridgeConnecting&) const { return "bridgeConnecting"; }
    std::string operator()(const mini_host_state::Running&) const { return "running"; }
    std::string operator()(const mini_host_state::VisibleError& e) const { return "visibleError(" + quoted(e.code) + ")"; }
    std::string operator()(const mini_host_state::Crashed& c) const { return "crashed(" + quoted(c.message) + ")"; }
    std::string operator()(const mini_host_state::Closed&) const { return "closed"; }
};

} // namespace

std::string miniHostStateText(const MiniHostState& state) { return std::visit(Namer{}, state); }

} // namespace zuno

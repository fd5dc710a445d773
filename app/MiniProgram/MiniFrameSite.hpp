#pragma once
#include <string>
#include <string_view>

#include "app/MiniProgram/MiniOriginAnswer.hpp"
#include "app/MiniProgram/MiniProgramModels.hpp"

namespace zuno {

class MiniSchemeHandler;

// Where the frame script is served in a container's site; a package file of that name is shadowed.
std::string miniFrameScriptPath(const MiniOriginSite& site);

// The page's address for its entry: the site's origin and prefix, then the entry percent-encoded.
std::string miniEntryAddress(const MiniOriginSite& site, std::string_view entry);

// `html` with a script element for `scriptPath` as its first element, so the frame script runs
// before any script of the page (after a doctype, which must stay first).
std::string withFrameScript(std::string_view html, std::string_view scriptPath);

// Removes WebRTC from the realm it runs in: the frame's policies cannot stop a peer connection
// from sending to any host, so the page must not be able to make one.
const std::string& miniFrameLockScript();

// `script` with the lock run first: after a "#!" line, comments and a "use strict" directive,
// which must stay in front to keep their meaning, on the same line so line numbers hold. Every
// script the site serves starts so, in whatever document of the program it runs.
std::string withFrameLock(std::string_view script);

// What runs first in each page: the lock, the user-agent name, the navigation guard (a link the
// page follows goes only where the host allows), and the bridge when the site has one.
std::string miniFrameScript(const MiniOriginSite& site);

// The site's answer: the frame script at its path, HTML pages with it added, scripts with the lock
// first, anything else as the package serves it.
MiniOriginAnswer miniFrameAnswer(const MiniSchemeHandler& files, const IOSMiniManifest& manifest, const MiniOriginSite& site,
                                 std::string_view target);

} // namespace zuno

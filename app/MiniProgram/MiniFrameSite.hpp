#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "app/MiniProgram/MiniOriginAnswer.hpp"
#include "app/MiniProgram/MiniProgramModels.hpp"
#include "platform/ui/DeviceChannel.hpp"
#include "platform/ui/FrameOrigin.hpp"

namespace zuno {

class MiniBridge;
class MiniFrameEngine;
class MiniSchemeHandler;

// Where the bridge script is served in a container's site; a package file of that name is shadowed.
std::string miniBridgeScriptPath(const MiniOriginSite& site);

// The page's address for its entry: the site's origin and prefix, then the entry percent-encoded.
std::string miniEntryAddress(const MiniOriginSite& site, std::string_view entry);

// `html` with a script element for `scriptPath` as its first element, so the bridge exists
// before any script of the page runs (after a doctype, which must stay first).
std::string withBridgeScript(std::string_view html, std::string_view scriptPath);

// The site's answer: the bridge script at its path, HTML pages with it added, anything else as
// the package serves it.
MiniOriginAnswer miniFrameAnswer(const MiniSchemeHandler& files, const IOSMiniManifest& manifest, const MiniOriginSite& site,
                                 std::string_view target);

// One running program in the browser: its package mounted on the frame origin under a new prefix,
// and the frame showing its entry with its requests going to `bridge`. Both end with this object.
class MiniFrameSession {
public:
    // None when there is no frame origin (no web host) or no package to serve.
    static std::unique_ptr<MiniFrameSession> start(std::shared_ptr<ui::FrameOrigin> origin, std::shared_ptr<ui::DeviceChannel> channel,
                                                   const IOSMiniManifest& manifest, std::shared_ptr<MiniSchemeHandler> files,
                                                   std::shared_ptr<MiniBridge> bridge);
    ~MiniFrameSession();

    const MiniOriginSite& site() const { return *site_; }
    std::string entryAddress() const;
    const std::shared_ptr<MiniFrameEngine>& engine() const { return engine_; }

private:
    MiniFrameSession() = default;
    std::shared_ptr<MiniOriginSite> site_ = std::make_shared<MiniOriginSite>();
    std::string entry_;
    ui::FrameOrigin::Mount mount_;
    std::shared_ptr<MiniFrameEngine> engine_;
};

} // namespace zuno

#pragma once
// What a test host of one chat screen shares: the app's dress for a screen, and serving a root
// on the web host as the app does until it is told to stop.
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "app/App/ZunoSession.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/Host.hpp"
#include "platform/ui/Views.hpp"
#include "platform/ui/WebHost.hpp"

namespace zuno::test {

// `screen` dressed as the app's root shell dresses every screen.
inline ui::View dressedAsApp(ui::View screen) {
    return ui::ZStack({std::move(screen)})
        .tint(ZunoTheme::primary())
        .foregroundColor(ZunoTheme::textPrimary())
        .background(ZunoTheme::background())
        .ignoresSafeArea()
        .colorScheme(ui::ColorScheme::dark);
}

// Serves `root` in the app's dark scheme, prints the page's address as the app does, runs `open`
// beside it (a failure logged under `tag`), and on SIGINT or SIGTERM stops serving and signs
// `session` out.
inline int serveUntilStopped(std::shared_ptr<ui::Component> root, const std::shared_ptr<ZunoSession>& session, Task<void> open,
                             std::string tag) {
    ui::HostConfig config;
    config.colorScheme = ui::ColorScheme::dark;
    ui::Host host(std::move(root), config);
    ui::WebHost web(host, ui::WebHost::Options{});
    web.start();
    std::printf("Open this address:\n  %s\n", web.url().c_str());
    std::fflush(stdout);
    spawnDetached(mainExecutor(), std::move(open), std::move(tag));

    asio::signal_set signals(mainContext(), SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code& ec, int) {
        if (ec) return;
        web.stop();
        session->logout();
        stopMain();
    });
    runMain();
    return 0;
}

} // namespace zuno::test

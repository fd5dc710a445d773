// zunora: the app. Serves its screens on 127.0.0.1 and prints the page's address.
//   zunora [--open] [--port N] [--new-secret] [zunora://... link] [-ResetOnboarding] [-UITestSkipAuth]
#include <spawn.h>
#include <sys/wait.h>

#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/App/AppDelegate.hpp"
#include "app/App/BrowserLaunch.hpp"
#include "app/App/DataFolderCheck.hpp"
#include "app/App/PageAddress.hpp"
#include "app/App/AppEndpoints.hpp"
#include "app/App/AppRouter.hpp"
#include "app/App/RootShellView.hpp"
#include "app/App/ZunoSession.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "core/Media/MediaCryptoService.hpp"
#include "core/Runtime/ZunoRuntime.hpp"
#include "platform/async/AsyncWorkEnd.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Decimal.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/ui/Host.hpp"
#include "platform/ui/WebHost.hpp"
#include "platform/web/BrowserAudioPlayback.hpp"
#include "platform/web/BrowserCamera.hpp"
#include "platform/web/BrowserCameraSource.hpp"
#include "platform/web/BrowserFilePicker.hpp"
#include "platform/web/BrowserFrame.hpp"
#include "platform/web/BrowserLocation.hpp"
#include "platform/web/BrowserMicrophone.hpp"
#include "platform/web/BrowserShare.hpp"
#include "platform/web/BrowserVideoPlayback.hpp"

extern char** environ;

using namespace zuno;

namespace {

// Opens the page in the desktop's browser, each word one argument, no shell.
void openInBrowser(const std::string& url) {
    std::vector<std::string> command;
    try {
        command = browserOpenCommand(url, paths::dataRoot());
    } catch (const std::exception& e) {
        logLine("[boot] the page could not be handed to the browser: " + escapeForLog(e.what()));
        return;
    }
    std::vector<char*> argv;
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        logLine("[boot] xdg-open could not be started");
        return;
    }
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

Task<void> shutDown(std::shared_ptr<ZunoSession> session) {
    if (auto runtime = session->runtime.get()) co_await runtime->stop();
    if (auto client = session->zuno.get()) co_await client->close();
    stopMain();
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    processInfo::setArguments(args);
    bool open = false;
    bool newSecret = false;
    std::optional<unsigned short> port;
    std::vector<std::string> links;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--open") open = true;
        else if (args[i] == "--new-secret") newSecret = true;
        else if (args[i] == "--port") {
            const std::string value = i + 1 < args.size() ? args[++i] : std::string();
            const auto given = parsePortNumber(value);
            if (!given) {
                std::fprintf(stderr, "zunora: --port takes a port number from 0 to 65535 (0: any free port), not \"%s\"\n",
                             escapeForLog(value).c_str());
                return 2;
            }
            port = *given;
        }
        else if (args[i].starts_with("zunora://")) links.push_back(args[i]);
    }

    // Nothing works without somewhere to keep it: say so and stop before anything is written.
    if (const auto problem = dataFolderProblem()) {
        std::fprintf(stderr, "zunora: %s\n", problem->c_str());
        return 1;
    }

    // Bodies of uploads that an earlier run left behind (a crash, a kill): nothing uploads yet.
    if (auto removed = MediaCryptoService::removeLeftoverBodies())
        logLine("[boot] removed " + std::to_string(removed) + " leftover upload bodies");

    // One delegate, one router and one session per process, in this order.
    ZunoTheme::configureAppAppearance();
    // The scanner's camera is the browser page's.
    camera::installBrowserCamera();
    // The system camera, the photo picker and file importer, the position and the microphone:
    // the page's too.
    capture::installBrowserCameraSource();
    web::installBrowserFilePicker();
    capture::installBrowserLocation();
    capture::installBrowserMicrophone();
    // Clips and videos play in the page; sharing a picture downloads it there.
    playback::installBrowserAudioPlayback();
    playback::installBrowserVideoPlayback();
    share::installBrowserShare();
    // Mini programs run in a sandboxed frame of the page.
    web::installBrowserFrames();
    auto delegate = std::make_shared<AppDelegate>();
    auto router = std::make_shared<AppRouter>();
    const auto authEndpoint = AppEndpoints::authEndpoint();
    const auto wssEndpoint = AppEndpoints::wssEndpoint();
    auto session = std::make_shared<ZunoSession>(authEndpoint, wssEndpoint);
    delegate->didFinishLaunching();

    // The delegate follows whether the session has a client.
    bool hadClient = false;
    auto handOver = session->zuno.subscribe([&](const std::shared_ptr<ZunoClient>& client) {
        const bool has = client != nullptr;
        if (has == hadClient) return;
        hadClient = has;
        delegate->setZunoClient(has ? client : nullptr);
    });

    auto root = std::make_shared<RootShellView>(router, session);
    ui::HostConfig config;
    config.colorScheme = ui::ColorScheme::dark;
    ui::Host host(root, config);
    // The page keeps its address from launch to launch, so a tab left open comes back. The secret
    // goes with its port: a tab left open at the kept port must not find it served elsewhere, as
    // whoever holds that port would learn it; the host makes a new one when the port is taken.
    auto address = loadPageAddress(paths::dataRoot(), newSecret);
    ui::WebHost::Options options;
    options.port = port.value_or(address.port);
    if (options.port == address.port || address.port == 0) options.secret = address.secret;
    options.anyPortWhenTaken = !port;
    ui::WebHost web(host, options);
    try {
        web.start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zunora: cannot serve the page: %s\n", e.what());
        return 1;
    }
    if (web.port() != address.port || web.secret() != address.secret) {
        address = {web.secret(), web.port()};
        keepPageAddress(paths::dataRoot(), address);
    }
    logLine("[boot] server " + escapeForLog(authEndpoint));
    std::printf("Zunora is running. Open this address in your browser:\n  %s\n", web.url().c_str());
    std::fflush(stdout);
    if (open) openInBrowser(web.url());
    for (const auto& link : links) root->openURL(link);

    asio::signal_set signals(mainContext(), SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code& ec, int) {
        if (ec) return;
        logLine("[boot] stopping");
        web.stop();
        spawnDetached(mainExecutor(), shutDown(session), "[boot]");
    });
    runMain();
    endAsyncWork();
    if (open) {
        std::error_code ignored;
        std::filesystem::remove(forwardingFile(paths::dataRoot()), ignored);
    }
    return 0;
}

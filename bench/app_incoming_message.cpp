// One incoming message on the app's own path at a real user's scale. The receiver is a signed-in
// session with its real client, local database, read-model feed and conversation store, under the
// app's shell as the web host shows it, with the chat open; it talks to the development server's
// world over its sockets. Before start-up the receiver's local.db is written directly with N
// conversations of 200 messages each (the open chat's are the server's own).
//
// Each size runs in a child process of its own, and the app in a process of its own below it,
// forked before any of the server's state exists: the server's world, the seeding of local.db
// and the sends live in the size's process, the app's memory and caches are its own.
//
// For N = 10, 100, 1,000 and 10,000 it prints:
// - start-up: from signing in (opening the database, connecting) to the first page written, and
//   to the list of conversations reaching the store;
// - one incoming message, from the app asking the server's side for it (a pipe write, then the
//   server's send) to the patch for the page that shows it (the median of the messages sent),
//   and its ratio to the same with 10 conversations;
// - resident memory with the chat open: VmRSS of the app's process, everything it keeps (heap
//   pages freed but not returned included; the bench's copy of the first page is let go), and
//   beside it the heap its live allocations hold.
// The goal lines come last: a message within 2x of 10 conversations, the first page under 1 s,
// resident memory under 150 MB.
// Usage: bench_app_incoming_message [sizes...] (default 10 100 1000 10000); ZUNO_BENCH_MESSAGES
// sets how many messages are timed per size (default 25).
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/App/AppRouter.hpp"
#include "app/App/MainTabShell.hpp"
#include "app/App/ZunoSession.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "bench/support/HistoryWriter.hpp"
#include "bench/support/PipeChannel.hpp"
#include "bench/support/ScratchDirectory.hpp"
#include "core/Auth/Tokens.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/ui/HtmlRenderer.hpp"
#include "platform/ui/Host.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/fake/JoinedWorld.hpp"
#include "tests/support/fake/ConversationPushes.hpp"

using namespace zuno;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMessagesPerConversation = 200;
constexpr double kGoalRatio = 2.0;
constexpr double kGoalFirstPageMs = 1000;
constexpr double kGoalResidentMB = 150;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::size_t timedMessages() {
    if (const char* v = std::getenv("ZUNO_BENCH_MESSAGES")) return std::max<std::size_t>(1, std::strtoull(v, nullptr, 10));
    return 25;
}

double residentMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

// What the app's own allocations hold (glibc's count), beside the pages the process keeps.
double heapInUseMB() {
    const auto mi = mallinfo2();
    return static_cast<double>(mi.uordblks + mi.hblkhd) / (1024.0 * 1024.0);
}

// The app's root as the signed-in user sees it, with the shell kept at hand for its store.
struct AppRoot : ui::Component {
    std::shared_ptr<MainTabShell> shell;
    std::shared_ptr<ZunoSession> session;
    std::shared_ptr<AppRouter> router;
    ui::View body() override {
        auto s = shell;
        return ui::ZStack({ui::child<MainTabShell>([s] { return s; })}).environmentObject(session).environmentObject(router);
    }
};

struct Conversation {
    std::int64_t id = 0;
    std::int64_t peer = 0;
    std::string title;
};

// The receiver's local.db as a year of use leaves it: every conversation the server lists, with
// 200 stored messages each, and the positions of the streams it has taken in.
void seedLocalDatabase(const std::filesystem::path& path, const fake::JoinedWorld& w, std::int64_t me,
                       const std::vector<Conversation>& conversations, std::int64_t chat) {
    { LocalDatabase migrate(path); }
    bench::HistoryWriter out(path);
    // Stored ids of the other chats lie far above the server's.
    std::int64_t nextID = 1'000'000'000;
    const std::int64_t base = 1'700'000'000'000;
    for (std::size_t c = 0; c < conversations.size(); ++c) {
        const auto& row = conversations[c];
        const std::int64_t at = base + static_cast<std::int64_t>(c) * 1000;
        out.add(bench::HistoryConversation{.id = row.id, .peer = row.peer, .title = row.title, .lastAtMs = at,
                                           .lastSeq = static_cast<std::int64_t>(kMessagesPerConversation)});
        if (row.id == chat) {
            // Held by name: a range over a member of the returned temporary would dangle.
            const auto served = w.world.conversation(chat);
            for (const auto& m : served->messages) {
                const std::string text(m.payload.begin(), m.payload.end());
                out.add(bench::HistoryMessage{m.id, chat, m.senderID, m.seq, m.sentAtMs, text});
            }
            continue;
        }
        for (std::size_t k = 0; k < kMessagesPerConversation; ++k, ++nextID) {
            const std::string text = bench::historyMessageText(static_cast<std::size_t>(nextID));
            out.add(bench::HistoryMessage{nextID, row.id, k % 2 ? me : row.peer, static_cast<std::int64_t>(k + 1),
                                          at + static_cast<std::int64_t>(k), text});
        }
    }
    for (std::uint32_t domain : {1u, 2u}) {
        const auto position = w.sync.lastPosition(domain, me);
        if (position == 0) continue;
        out.exec("INSERT OR REPLACE INTO sync_states (domain_id, stream_id, position, state, error_code, "
                 "error_message) VALUES (" +
                 std::to_string(domain) + ", " + std::to_string(me) + ", " + std::to_string(position) + ", 0, 0, '')");
    }
}

struct SizeResult {
    double firstPageMs = 0, listMs = 0, chatMs = 0, residentMB = 0, heapMB = 0, messageMs = 0;
    bool ok = false;
};

// What the app asks of the server's side: one message from Alice, or nothing more (its figures follow).
struct Ask {
    enum Kind : std::uint32_t { send, done } kind = done;
    std::uint64_t index = 0;
};

std::string incomingText(std::uint64_t i) { return "incoming message " + std::to_string(i) + " from Alice"; }

// The receiving app, in a process of its own: signs in with what the server's side hands over,
// opens the chat and times the messages it asks for.
SizeResult runApp(std::size_t size, bench::PipeChannel& fromServer, bench::PipeChannel& toServer) {
    SizeResult result;
    const auto root = fromServer.receiveString();
    const auto rpcURL = fromServer.receiveString();
    const auto wsURL = fromServer.receiveString();
    const auto tokensJSON = fromServer.receiveString();
    const auto chat = fromServer.receive<std::int64_t>();
    if (!root || !rpcURL || !wsURL || !tokensJSON || !chat) return result;
    paths::setRootOverride(*root);

    // The web host's redraw: a patch message per render, as the page would receive it.
    std::string lastPatch;
    std::uint64_t seq = 0;
    ui::HtmlRenderer renderer;

    const auto started = Clock::now();
    ZunoSessionOptions options;
    options.clientTiming.rpcCallTimeout = 5s;
    auto session = std::make_shared<ZunoSession>(*rpcURL, *wsURL, nullptr, ZunoSession::FrameTransportFactory{}, options);
    test::runTask(session->wire(Tokens::decodeJSON(*tokensJSON)));
    auto app = std::make_shared<AppRoot>();
    app->session = session;
    app->router = std::make_shared<AppRouter>();
    app->shell = std::make_shared<MainTabShell>(app->router);
    ui::HostConfig config;
    config.colorScheme = ui::ColorScheme::dark;
    ui::Host host(app, config);
    std::string page;
    renderer.writeFullMessage(host, ++seq, page);
    result.firstPageMs = ms(Clock::now() - started);
    page.clear();
    page.shrink_to_fit();
    host.setRenderObserver([&] {
        lastPatch.clear();
        renderer.writePatchMessage(host, ++seq, lastPatch);
    });
    const auto& store = app->shell->conversationStore();
    if (!runUntil([&] { return store->conversations().size() >= size + 1; }, 120s)) {
        std::fprintf(stderr, "app_incoming_message: the list of %zu conversations did not arrive\n", size);
        return result;
    }
    result.listMs = ms(Clock::now() - started);

    const auto opening = Clock::now();
    app->router->handleDeepLink("zunora://chat/" + std::to_string(*chat));
    if (!runUntil([&] { return store->visibleMessages(*chat).size() >= kMessagesPerConversation && renderer.page(host).find("ChatScreen") != std::string::npos; },
                  30s)) {
        std::fprintf(stderr, "app_incoming_message: the chat did not open\n");
        return result;
    }
    result.chatMs = ms(Clock::now() - opening);
    // What the opening set off (history, read marks) settles first.
    runUntil([] { return false; }, 300ms);

    std::vector<double> costs;
    const std::size_t warmUp = 3;
    for (std::size_t i = 0; i < warmUp + timedMessages(); ++i) {
        const std::string text = incomingText(i);
        const auto sent = Clock::now();
        if (!toServer.send(Ask{Ask::send, i})) return result;
        if (!runUntil([&] { return lastPatch.find(text) != std::string::npos; }, 10s)) {
            std::fprintf(stderr, "app_incoming_message: message %zu never reached the page\n", i);
            return result;
        }
        if (i >= warmUp) costs.push_back(ms(Clock::now() - sent));
        // The read mark (sent after a short wait) and its echo settle before the next message.
        runUntil([] { return false; }, 450ms);
    }
    std::sort(costs.begin(), costs.end());
    result.messageMs = costs[costs.size() / 2];
    result.residentMB = residentMB();
    result.ok = true;
    result.heapMB = heapInUseMB();

    host.setRenderObserver(nullptr);
    session->logout();
    runUntil([] { return false; }, 50ms);
    return result;
}

// One size: the app is forked first, before any of the server's state exists, so its resident
// memory is its own; this process then builds the server's world and the app's local.db, hands
// the app its sign-in and sends the messages it asks for.
SizeResult runSize(std::size_t size) {
    int toAppFds[2], toServerFds[2];
    if (pipe(toAppFds) != 0) return {};
    if (pipe(toServerFds) != 0) return {};
    const pid_t appPid = fork();
    if (appPid < 0) return {};
    if (appPid == 0) {
        close(toAppFds[1]);
        close(toServerFds[0]);
        bench::PipeChannel fromServer(toAppFds[0]), toServer(toServerFds[1]);
        SizeResult r;
        try {
            r = runApp(size, fromServer, toServer);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "app_incoming_message: the app failed: %s\n", e.what());
        }
        toServer.send(Ask{Ask::done, 0});
        toServer.send(r);
        std::fflush(stderr);
        _exit(0);
    }
    close(toAppFds[0]);
    close(toServerFds[1]);
    SizeResult result;
    {
        bench::PipeChannel toApp(toAppFds[1]), fromApp(toServerFds[0]);
        // Declared first, removed last: the data root of this run, local.db included.
        const bench::ScratchDirectory root;
        paths::setRootOverride(root.path());
        fake::JoinedWorld w;
        const auto alice = w.addUser("alice", "Alice");
        const auto bob = w.addUser("bob", "Bob");
        w.world.makeFriends(alice, bob);
        const std::int64_t chat = w.world.directConversation(bob, alice);
        for (std::size_t k = 0; k < kMessagesPerConversation; ++k)
            w.world.sendMessage(k % 2 ? bob : alice, chat, 1, bytesOf(bench::historyMessageText(k)), {}, 0, "seed-" + std::to_string(k));
        std::vector<Conversation> conversations{{chat, alice, "Alice"}};
        for (std::size_t i = 1; i < size; ++i) {
            const auto title = "联系人 " + std::to_string(i);
            const auto peer = w.world.addUser("peer" + std::to_string(i), title);
            conversations.push_back({w.world.directConversation(bob, peer), peer, title});
        }
        seedLocalDatabase(LocalDatabase::pathForUser(bob), w, bob, conversations, chat);

        toApp.sendString(root.path().string());
        toApp.sendString(w.server.rpcURL());
        toApp.sendString(w.server.wsURL());
        toApp.sendString(w.issueTokens(bob).encodeJSON());
        toApp.send(chat);
        while (const auto ask = fromApp.receive<Ask>()) {
            if (ask->kind == Ask::done) {
                if (auto r = fromApp.receive<SizeResult>()) result = *r;
                break;
            }
            w.world.sendMessage(alice, chat, 1, bytesOf(incomingText(ask->index)), {}, 0, "bench-" + std::to_string(ask->index));
        }
        // The app has signed out; its data root and the server go once it has ended.
        waitpid(appPid, nullptr, 0);
    }
    return result;
}

// Runs one size in a child process; its figures come back through a pipe.
std::optional<SizeResult> runInChild(std::size_t size) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        setLogSink([](const std::string&) {});
        bench::PipeChannel out(fds[1]);
        out.send(runSize(size));
        std::fflush(stdout);
        _exit(0);
    }
    close(fds[1]);
    bench::PipeChannel in(fds[0]);
    const auto r = in.receive<SizeResult>();
    int status = 0;
    waitpid(pid, &status, 0);
    if (!r || !r->ok) return std::nullopt;
    return r;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {10, 100, 1000, 10000};
    if (sizes.front() != 10) sizes.insert(sizes.begin(), 10);

    std::vector<std::pair<std::size_t, SizeResult>> results;
    for (auto size : sizes) {
        auto r = runInChild(size);
        if (!r) {
            std::printf("app_incoming_message: %zu conversations: the run failed\n", size);
            continue;
        }
        std::printf("app_incoming_message: %6zu conversations x %zu: first page %.0f ms, list in the store %.0f ms, "
                    "chat opened %.1f ms, one incoming message %.2f ms, resident %.0f MB (heap in use %.0f MB)\n",
                    size, kMessagesPerConversation, r->firstPageMs, r->listMs, r->chatMs, r->messageMs, r->residentMB, r->heapMB);
        std::fflush(stdout);
        results.emplace_back(size, *r);
    }
    if (results.empty() || results.front().first != 10) return 1;
    const double reference = results.front().second.messageMs;
    for (const auto& [size, r] : results) {
        if (size == 10) continue;
        const double ratio = r.messageMs / reference;
        std::printf("app_incoming_message: one incoming message, frame to page patch, %zu conversations / 10 = %.2fx "
                    "(%.2f ms / %.2f ms; goal within %gx: %s)\n",
                    size, ratio, r.messageMs, reference, kGoalRatio, ratio <= kGoalRatio ? "met" : "missed");
    }
    for (const auto& [size, r] : results)
        std::printf("app_incoming_message: start-up to the first page, %zu conversations: %.0f ms (goal under %g ms: %s)\n", size,
                    r.firstPageMs, kGoalFirstPageMs, r.firstPageMs < kGoalFirstPageMs ? "met" : "missed");
    for (const auto& [size, r] : results)
        std::printf("app_incoming_message: resident memory with the chat open, %zu conversations: %.0f MB (goal under %g MB: %s)\n",
                    size, r.residentMB, kGoalResidentMB, r.residentMB < kGoalResidentMB ? "met" : "missed");
    return 0;
}

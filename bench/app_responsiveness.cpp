// What a person feels of the app, on the app's own path: a signed-in session with its real
// client, local database, read-model feed and conversation store, under the app's shell as the web
// host shows it (390x844, the host drawing a window's height beyond either edge of a list, every
// redraw written as the page's patch message), fed by the development server's world in this
// process (its own thread, its sockets on loopback). Each size runs in a child process of its own.
//
// It prints, each line with its goal and whether it was met:
// - one new message in an open chat of 1,000 and of 10,000 messages (all of them held by the
//   store, as after scrolling back through them), from the server's send of the frame to the page
//   patch that shows it, against the same in a chat of 20;
// - opening a chat of 1,000 and of 10,000 messages, from the tap on its row to the patch that
//   shows it, against opening a chat of 50 (the first opening, which reads the chat from local.db,
//   is printed beside it);
// - start-up after a restart with 10,000 conversations the server knows (and local.db holds, 200
//   messages each): from launching with the saved session to the list's first rows written to
//   the page, against the same with 10;
// - a one-row change (muting a conversation through its menu) in the app's lists of 1,000 and of
//   10,000 conversations, against the full render of that page (every body run, the whole page
//   written), sent as that row; both timed back to back, as the work itself, with the same after
//   an idle moment (as a tap finds the app) printed beside them: a machine that slows down while
//   it idles adds a cost of waking to each of that pair, the same for a change and a full render;
// - pipelined client calls against a bare WebSocket echo with the same socket options;
// - the path of one text in a sealed chat, against one round of a bare WebSocket echo taken in
//   the same child between its samples: on the sender, from the tap on the send button to the
//   request handed to its socket (the chat's key already fetched by an earlier text); on the
//   receiver with the chat open, from the pushed frame read off its socket to the page patch
//   that shows the text. The echo rounds of the goal are taken back to back; one more round,
//   after the same pause as each pushed text, is printed for reference.
// Usage: bench_app_responsiveness [--quick] [--chats] [--start-up] [--echo] [--text] [--sizes=a,b,...]
// (--quick: fewer samples, for a smoke run; naming parts or sizes runs only those)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/App/AppRouter.hpp"
#include "app/App/MainTabShell.hpp"
#include "app/App/RootShellView.hpp"
#include "app/App/SessionPersistence.hpp"
#include "app/App/ZunoSession.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "bench/support/BareEcho.hpp"
#include "bench/support/HistoryWriter.hpp"
#include "bench/support/PipeChannel.hpp"
#include "bench/support/ScratchDirectory.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "core/Network/EnvelopeCodec.hpp"
#include "core/Network/WSSTransport.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/ui/HtmlRenderer.hpp"
#include "platform/ui/Host.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/fake/JoinedWorld.hpp"

using namespace zuno;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGoalMessageRatio = 1.5;
constexpr double kGoalOpenRatio = 2.0;
constexpr double kGoalStartRatio = 2.0;
constexpr double kGoalRowShare = 0.05;
constexpr double kGoalEchoShare = 0.5;
constexpr double kGoalTextRatio = 10.0;
constexpr std::size_t kStoredPerConversation = 200;

bool quick = false;
std::set<std::size_t> onlySizes;  // empty: every size
bool skipped(std::size_t size) { return !onlySizes.empty() && !onlySizes.contains(size); }

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Runs the main executor for a while, whatever happens meanwhile.
void settle(std::chrono::milliseconds d) { runUntil([] { return false; }, d); }

// The page as the web host keeps it: every redraw written as the patch message it sends. A
// watched text notes when the first patch carrying it was written.
class PageFeed {
public:
    explicit PageFeed(ui::Host& host) : host_(host) { on(); }
    ~PageFeed() { host_.setRenderObserver(nullptr); }
    void on() {
        host_.setRenderObserver([this] {
            last_.clear();
            renderer_.writePatchMessage(host_, ++seq_, last_);
            ++patches_;
            if (!watched_.empty() && last_.find(watched_) != std::string::npos) {
                seenAt_ = Clock::now();
                watched_.clear();
            }
        });
    }
    void off() { host_.setRenderObserver(nullptr); }
    void watch(std::string text) {
        watched_ = std::move(text);
        seenAt_.reset();
    }
    // Runs the main executor until the watched text was written (or the limit passed).
    std::optional<Clock::time_point> waitSeen(std::chrono::milliseconds limit) {
        if (!runUntil([&] { return seenAt_.has_value(); }, limit)) return std::nullopt;
        return seenAt_;
    }
    const std::string& last() const { return last_; }
    std::size_t patches() const { return patches_; }
    ui::HtmlRenderer& renderer() { return renderer_; }

private:
    ui::Host& host_;
    ui::HtmlRenderer renderer_;
    std::string last_;
    std::uint64_t seq_ = 0;
    std::size_t patches_ = 0;
    std::string watched_;
    std::optional<Clock::time_point> seenAt_;
};

ui::Node* findVisible(ui::Node& n, std::string_view id) {
    if (!n.visible) return nullptr;
    if (n.accessibilityId == id) return &n;
    for (auto& m : n.mods)
        if (m.view)
            if (auto* f = findVisible(*m.view, id)) return f;
    for (auto& c : n.children)
        if (auto* f = findVisible(*c, id)) return f;
    return nullptr;
}

ui::Node* findVisible(ui::Host& host, std::string_view id) { return host.tree() ? findVisible(*host.tree(), id) : nullptr; }

// The accessibility ids of the visible nodes whose id starts so, in document order.
void visibleIds(const ui::Node& n, std::string_view prefix, std::vector<std::string>& out) {
    if (!n.visible) return;
    if (n.accessibilityId.view().starts_with(prefix)) out.emplace_back(n.accessibilityId.view());
    for (auto& m : n.mods)
        if (m.view) visibleIds(*m.view, prefix, out);
    for (auto& c : n.children) visibleIds(*c, prefix, out);
}

void collectKeys(const ui::Node& n, std::set<std::string>& keys) {
    keys.insert(n.key().str());
    for (auto& m : n.mods)
        if (m.view) collectKeys(*m.view, keys);
    for (auto& c : n.children) collectKeys(*c, keys);
    // The items of its menus and swipe actions are written inside its element.
    if (!n.hasExtras()) return;
    auto& x = n.ext();
    for (auto* items : {&x.contextMenu, &x.menuItems, x.leadingSwipe ? &x.leadingSwipe->buttons : nullptr,
                        x.trailingSwipe ? &x.trailingSwipe->buttons : nullptr})
        if (items)
            for (auto& item : *items) collectKeys(*item, keys);
}

// Whether a patch op's key names an element inside the row whose node keys are `keys`: one of
// them, or the swipe actions and context menu the page writes inside a node's element under its
// key and a suffix.
bool withinRow(const std::set<std::string>& keys, const std::string& key) {
    if (keys.contains(key)) return true;
    for (std::string_view suffix : {"sl", "st", "cm"})
        if (key.size() > suffix.size() && key.ends_with(suffix) && keys.contains(key.substr(0, key.size() - suffix.size())))
            return true;
    return false;
}

// The app's shell as a signed-in user sees it.
struct ShellRoot : ui::Component {
    std::shared_ptr<MainTabShell> shell;
    std::shared_ptr<ZunoSession> session;
    std::shared_ptr<AppRouter> router;
    ui::View body() override {
        auto s = shell;
        return ui::ZStack({ui::child<MainTabShell>([s] { return s; })}).environmentObject(session).environmentObject(router);
    }
};

ui::HostConfig pageConfig() {
    ui::HostConfig config;
    config.colorScheme = ui::ColorScheme::dark;
    // As the web host has it: a window's height beyond either edge.
    config.overscan = config.viewportHeight;
    return config;
}

void writeSyncPositions(bench::HistoryWriter& out, const fake::JoinedWorld& w, std::int64_t me) {
    for (std::uint32_t domain : {1u, 2u}) {
        const auto position = w.sync.lastPosition(domain, me);
        if (position == 0) continue;
        out.exec("INSERT OR REPLACE INTO sync_states (domain_id, stream_id, position, state, error_code, error_message) VALUES (" +
                 std::to_string(domain) + ", " + std::to_string(me) + ", " + std::to_string(position) + ", 0, 0, '')");
    }
}

// ---- one chat -----------------------------------------------------------------------------

struct ChatResult {
    double firstOpenMs = 0, openMs = 0, messageMs = 0;
    std::size_t held = 0, patchBytes = 0;
    bool ok = false;
};

std::string incomingText(std::size_t i) { return "incoming message " + std::to_string(i) + " from Alice"; }

ChatResult runChat(std::size_t length) {
    ChatResult result;
    const bench::ScratchDirectory dataRoot;
    paths::setRootOverride(dataRoot.path());
    fake::JoinedWorld w;
    const auto alice = w.addUser("alice", "Alice");
    const auto bob = w.addUser("bob", "Bob");
    w.world.makeFriends(alice, bob);
    const std::int64_t chat = w.world.directConversation(bob, alice);
    for (std::size_t k = 0; k < length; ++k)
        w.world.sendMessage(k % 2 ? bob : alice, chat, 1, bytesOf(bench::historyMessageText(k)), {}, 0, {});
    // Bob's local.db holds the chat as the server has it, and a few other chats.
    {
        { LocalDatabase migrate(LocalDatabase::pathForUser(bob)); }
        bench::HistoryWriter out(LocalDatabase::pathForUser(bob));
        const auto served = w.world.conversation(chat);
        out.add(bench::HistoryConversation{.id = chat, .peer = alice, .title = "Alice",
                                           .lastAtMs = served->messages.back().sentAtMs,
                                           .lastSeq = served->messages.back().seq});
        for (const auto& m : served->messages) {
            const std::string text(m.payload.begin(), m.payload.end());
            out.add(bench::HistoryMessage{m.id, chat, m.senderID, m.seq, m.sentAtMs, text});
        }
        writeSyncPositions(out, w, bob);
    }

    ZunoSessionOptions options;
    options.clientTiming.rpcCallTimeout = 5s;
    auto session = std::make_shared<ZunoSession>(w.server.rpcURL(), w.server.wsURL(), nullptr,
                                                 ZunoSession::FrameTransportFactory{}, options);
    test::runTask(session->wire(w.issueTokens(bob)));
    auto app = std::make_shared<ShellRoot>();
    app->session = session;
    app->router = std::make_shared<AppRouter>();
    app->shell = std::make_shared<MainTabShell>(app->router);
    const auto& store = app->shell->conversationStore();
    ui::Host host(app, pageConfig());
    PageFeed page(host);
    const std::string rowID = "ConversationRow-" + std::to_string(chat);
    if (!runUntil([&] { return findVisible(host, rowID) != nullptr; }, 60s)) {
        std::fprintf(stderr, "app_responsiveness: the chat's row never showed\n");
        return result;
    }
    settle(300ms);

    // Opens the chat from its row: the time from the tap to the patch that shows the chat.
    auto open = [&]() -> std::optional<double> {
        ui::Node* row = findVisible(host, rowID);
        if (!row) return std::nullopt;
        page.watch("ChatMessageList");
        const auto tapped = Clock::now();
        host.tap(row);
        const auto seen = page.waitSeen(30s);
        if (!seen) return std::nullopt;
        return ms(*seen - tapped);
    };
    auto back = [&] {
        host.goBack();
        return runUntil([&] { return findVisible(host, rowID) != nullptr; }, 10s);
    };

    const auto first = open();
    if (!first) {
        std::fprintf(stderr, "app_responsiveness: the chat of %zu did not open\n", length);
        return result;
    }
    result.firstOpenMs = *first;
    settle(300ms);
    // The rest of the chat, page after page, as a person scrolling back through it brings in.
    for (std::size_t guard = 0; store->visibleMessageRows(chat).size() < length && guard < length; ++guard) {
        const auto before = store->visibleMessageRows(chat).size();
        test::runTask(store->fetchOlderHistory(chat));
        if (store->visibleMessageRows(chat).size() == before && guard > 4) break;
    }
    result.held = store->visibleMessageRows(chat).size();
    settle(200ms);
    if (!back()) return result;
    settle(200ms);

    std::vector<double> opens;
    for (int i = 0; i < (quick ? 3 : 9); ++i) {
        const auto took = open();
        if (!took) return result;
        opens.push_back(*took);
        settle(250ms);
        if (!back()) return result;
        settle(250ms);
    }
    result.openMs = median(opens);

    // With the chat open, messages arrive from Alice.
    if (!open()) return result;
    settle(400ms);
    std::vector<double> costs;
    const std::size_t warmUp = 3;
    for (std::size_t i = 0; i < warmUp + (quick ? 5 : 21); ++i) {
        const std::string text = incomingText(i);
        page.watch(text);
        const auto sent = Clock::now();
        w.world.sendMessage(alice, chat, 1, bytesOf(text), {}, 0, {});
        const auto seen = page.waitSeen(10s);
        if (!seen) {
            std::fprintf(stderr, "app_responsiveness: message %zu never reached the page\n", i);
            return result;
        }
        if (i >= warmUp) costs.push_back(ms(*seen - sent));
        result.patchBytes = page.last().size();
        // The read mark and its echo settle before the next message.
        settle(350ms);
    }
    result.messageMs = median(costs);
    result.ok = true;
    page.off();
    session->logout();
    settle(50ms);
    return result;
}

// ---- start-up and the list ---------------------------------------------------------------

struct StartResult {
    double firstRowsMs = 0, mainMs = 0;
    double fullRenderHotUs = 0, oneRowHotUs = 0;     // back to back: the goal line
    double fullRenderUs = 0, oneRowUs = 0;           // each sample after an idle moment
    std::size_t oneRowBytes = 0, oneRowOps = 0;
    bool asThatRow = true;
    bool ok = false;
};

StartResult runStart(std::size_t conversations) {
    StartResult result;
    const bench::ScratchDirectory dataRoot;
    paths::setRootOverride(dataRoot.path());
    fake::JoinedWorld w;
    const auto bob = w.addUser("bob", "Bob");
    std::vector<std::int64_t> ids;
    std::vector<std::int64_t> peers;
    for (std::size_t i = 0; i < conversations; ++i) {
        const auto peer = w.world.addUser("peer" + std::to_string(i), "联系人 " + std::to_string(i));
        peers.push_back(peer);
        ids.push_back(w.world.directConversation(bob, peer));
    }
    // local.db as the run before left it: every conversation with its stored messages.
    {
        { LocalDatabase migrate(LocalDatabase::pathForUser(bob)); }
        bench::HistoryWriter out(LocalDatabase::pathForUser(bob));
        std::int64_t nextID = 1'000'000'000;
        const std::int64_t base = 1'700'000'000'000;
        for (std::size_t c = 0; c < conversations; ++c) {
            const std::int64_t at = base + static_cast<std::int64_t>(c) * 1000;
            out.add(bench::HistoryConversation{.id = ids[c], .peer = peers[c], .title = "联系人 " + std::to_string(c),
                                               .lastAtMs = at, .lastSeq = static_cast<std::int64_t>(kStoredPerConversation)});
            for (std::size_t k = 0; k < kStoredPerConversation; ++k, ++nextID) {
                const std::string text = bench::historyMessageText(static_cast<std::size_t>(nextID));
                out.add(bench::HistoryMessage{nextID, ids[c], k % 2 ? bob : peers[c], static_cast<std::int64_t>(k + 1),
                                              at - 1000 + static_cast<std::int64_t>(k), text});
            }
        }
        writeSyncPositions(out, w, bob);
    }
    SessionPersistence().save(w.issueTokens(bob));
    // The newest conversation heads the list.
    const std::string firstRow = "ConversationRow-" + std::to_string(ids.back());

    ZunoSessionOptions options;
    options.clientTiming.rpcCallTimeout = 10s;
    const auto launched = Clock::now();
    auto session = std::make_shared<ZunoSession>(w.server.rpcURL(), w.server.wsURL(), nullptr,
                                                 ZunoSession::FrameTransportFactory{}, options);
    auto router = std::make_shared<AppRouter>();
    auto root = std::make_shared<RootShellView>(router, session);
    std::optional<Clock::time_point> mainAt;
    auto entered = router->entry.subscribe([&](AppRouter::Entry e) {
        if (e == AppRouter::Entry::main && !mainAt) mainAt = Clock::now();
    });
    ui::Host host(root, pageConfig());
    PageFeed page(host);
    // The first page the web host sends once the page connects holds what is drawn by then.
    page.watch(firstRow);
    {
        std::string full;
        page.renderer().writeFullMessage(host, 1, full);
        if (full.find(firstRow) != std::string::npos) page.watch({});
    }
    const auto seen = page.waitSeen(120s);
    if (!seen) {
        std::fprintf(stderr, "app_responsiveness: the list of %zu never showed its first row\n", conversations);
        return result;
    }
    result.firstRowsMs = ms(*seen - launched);
    result.mainMs = mainAt ? ms(*mainAt - launched) : -1;
    // Everything the start-up does settles: the whole list, the server's answers.
    for (std::size_t quiet = 0, seenPatches = page.patches(); quiet < 6;) {
        settle(250ms);
        quiet = page.patches() == seenPatches ? quiet + 1 : 0;
        seenPatches = page.patches();
    }

    if (conversations >= 1000) {
        // A row of the list on show, below the first.
        std::vector<std::string> rows;
        visibleIds(*host.tree(), "ConversationRow-", rows);
        if (rows.size() < 3) {
            std::fprintf(stderr, "app_responsiveness: the list shows %zu rows\n", rows.size());
            return result;
        }
        const std::string secondRow = rows[2];
        // The full render: every body runs, the whole page is written. Its samples are taken as
        // a change's are: back to back, and each after the app sat idle a moment (the caches as a
        // tap finds them).
        page.off();
        std::string html;
        auto fullRender = [&] {
            const auto t = Clock::now();
            host.render();
            html.clear();
            page.renderer().writePage(host, html);
            return ms(Clock::now() - t) * 1000;
        };
        const int samples = quick ? 5 : 31;
        std::vector<double> full, fullHot;
        for (int i = 0; i < samples; ++i) {
            settle(20ms);
            full.push_back(fullRender());
        }
        for (int i = 0; i < samples; ++i) fullHot.push_back(fullRender());
        result.fullRenderUs = median(full);
        result.fullRenderHotUs = median(fullHot);
        // Back to a redraw of what changed, then one row muted and unmuted through its menu.
        page.on();
        host.render();
        settle(100ms);
        bool muted = false;
        // Gives the times of `count` changes, each after an idle moment or back to back.
        auto changes = [&](int count, bool idle) -> std::optional<std::vector<double>> {
            std::vector<double> out;
            for (int i = 0; i < count; ++i) {
                ui::Node* row = findVisible(host, secondRow);
                if (!row) {
                    std::fprintf(stderr, "app_responsiveness: the second row is not on the page\n");
                    return std::nullopt;
                }
                page.watch("\"patch\"");
                const auto t = Clock::now();
                if (!host.contextMenuItem(row, muted ? "取消免打扰" : "免打扰")) {
                    std::fprintf(stderr, "app_responsiveness: the row's menu has no mute item\n");
                    return std::nullopt;
                }
                muted = !muted;
                const auto done = page.waitSeen(5s);
                if (!done) return std::nullopt;
                if (i > 0) out.push_back(ms(*done - t) * 1000);
                // What the patch touched lies within that row.
                std::set<std::string> keys;
                if (ui::Node* now = findVisible(host, secondRow)) collectKeys(*now, keys);
                const auto message = nlohmann::json::parse(page.last());
                result.oneRowOps = message["ops"].size();
                result.oneRowBytes = page.last().size();
                for (const auto& op : message["ops"])
                    if (!withinRow(keys, op["k"].get<std::string>())) result.asThatRow = false;
                if (result.oneRowOps == 0) result.asThatRow = false;
                if (i == 1 && idle && std::getenv("ZUNO_BENCH_SHOW_PATCH")) std::fprintf(stderr, "%s\n", page.last().c_str());
                if (idle) settle(20ms);
            }
            return out;
        };
        const auto idleChanges = changes(quick ? 6 : 41, true);
        const auto hotChanges = idleChanges ? changes(quick ? 6 : 41, false) : std::nullopt;
        if (!idleChanges || !hotChanges) return result;
        result.oneRowUs = median(*idleChanges);
        result.oneRowHotUs = median(*hotChanges);
    }
    result.ok = true;
    page.off();
    session->logout();
    settle(50ms);
    return result;
}

// ---- pipelined calls ----------------------------------------------------------------------

struct EchoResult {
    double callsPerSecond = 0, echoesPerSecond = 0;
    bool ok = false;
};

EchoResult runEcho() {
    constexpr int kInFlight = 128, kPerRound = 4096;
    EchoResult result;
    test::FakeServer fake;
    bench::BareEchoServer bare;
    fake.handle("bench", "echo", [](const test::FakeRequest& r) { return test::FakeReply::ok(r.envelope.data); });
    auto transport = std::make_shared<WSSTransport>(fake.wsURL(), "bench");
    auto client = std::make_shared<ZunoClient>(transport, nullptr, nullptr, std::nullopt, nullptr, nullptr);
    test::runTask(client->onOpen());
    bench::BareEchoClient raw(bare.port(), kInFlight);
    auto clientRound = [&] {
        int done = 0, failed = 0;
        for (int i = 0; i < kInFlight; ++i)
            asio::co_spawn(mainExecutor(), bench::echoCalls(client, kPerRound / kInFlight), [&](std::exception_ptr e) {
                ++done;
                failed += e ? 1 : 0;
            });
        return runUntil([&] { return done == kInFlight; }, 60s) && failed == 0;
    };
    // Alternating stretches of half a second each, so a change in the machine's load falls on both.
    std::vector<double> calls, echoes;
    for (int rep = 0; rep < (quick ? 2 : 7); ++rep) {
        for (int side = 0; side < 2; ++side) {
            int rounds = 0;
            const auto t = Clock::now();
            while (Clock::now() - t < 500ms) {
                if (side == 0 && !clientRound()) return result;
                if (side == 1) raw.round(kPerRound);
                ++rounds;
            }
            const double rate = rounds * kPerRound / (ms(Clock::now() - t) / 1000);
            (side == 0 ? calls : echoes).push_back(rate);
        }
    }
    test::runTask(client->close());
    runUntilIdle();
    result.callsPerSecond = median(calls);
    result.echoesPerSecond = median(echoes);
    result.ok = true;
    return result;
}

// ---- the path of one text ----------------------------------------------------------------

// When the app handed a send request to its socket, and when it read the first frame after being
// armed: the WebSocket transport with both noted.
struct FrameTimes {
    std::optional<Clock::time_point> requestWritten, frameRead;
    bool armed = false;
};

class TimedFrames final : public FrameTransport {
public:
    TimedFrames(std::shared_ptr<WSSTransport> inner, std::shared_ptr<FrameTimes> times)
        : inner_(std::move(inner)), times_(std::move(times)) {}
    Task<void> open() override { co_await inner_->open(); }
    Task<void> send(Bytes frame) override {
        note(frame);
        co_await inner_->send(std::move(frame));
    }
    Task<void> sendMore(Bytes frame) override {
        note(frame);
        co_await inner_->sendMore(std::move(frame));
    }
    void flush() override { inner_->flush(); }
    Task<void> close() override { co_await inner_->close(); }
    Task<AsyncStream<Bytes>> frames() override {
        auto in = co_await inner_->frames();
        AsyncStream<Bytes> out;
        spawnDetached(mainExecutor(), relay(in, out, times_), "[bench]");
        co_return out;
    }
    Task<void> connected() override { co_await inner_->connected(); }
    void setConnectionLostHandler(std::function<void()> h) override { inner_->setConnectionLostHandler(std::move(h)); }

private:
    void note(const Bytes& frame) {
        if (!times_->requestWritten && EnvelopeCodec::decode(frame).action == "send_message") times_->requestWritten = Clock::now();
    }
    static Task<void> relay(AsyncStream<Bytes> in, AsyncStream<Bytes> out, std::shared_ptr<FrameTimes> times) {
        while (auto frame = co_await in.next()) {
            if (times->armed) {
                times->frameRead = Clock::now();
                times->armed = false;
            }
            out.yield(std::move(*frame));
        }
        out.finish();
    }
    std::shared_ptr<WSSTransport> inner_;
    std::shared_ptr<FrameTimes> times_;
};

ui::Node* findVisible(ui::Node& n, const ui::Query& q) {
    if (!n.visible) return nullptr;
    if (n.kind != ui::Kind::component && q.matches(n)) return &n;
    for (auto& m : n.mods)
        if (m.view)
            if (auto* f = findVisible(*m.view, q)) return f;
    for (auto& c : n.children)
        if (auto* f = findVisible(*c, q)) return f;
    return nullptr;
}

struct TextPathResult {
    double tapToWriteUs = 0, pushToPatchUs = 0, echoRoundUs = 0, pausedEchoRoundUs = 0;
    bool ok = false;
};

TextPathResult runTextPath() {
    TextPathResult result;
    const bench::ScratchDirectory dataRoot;
    paths::setRootOverride(dataRoot.path());
    fake::JoinedWorld w;
    const auto alice = w.addUser("alice", "Alice");
    const auto bob = w.addUser("bob", "Bob");
    w.world.makeFriends(alice, bob);
    // Both have identities, so their chat is sealed.
    std::map<std::int64_t, IdentityKeyPair> keys;
    for (auto [user, seed] : {std::pair{alice, 0xA1}, {bob, 0xB2}}) {
        keys[user] = E2ECrypto::deriveIdentityKeyPair(Bytes(32, static_cast<std::uint8_t>(seed)));
        w.accounts->setPublicKey(user, keys[user].pub);
        IdentityKeychain::savePrivateKey(keys[user].priv, user);
    }
    const std::int64_t chat = w.world.directConversation(alice, bob);
    const Bytes chatKey = E2ECrypto::deriveDMSessionKey(keys[alice].priv, keys[bob].pub);
    w.world.sendMessage(alice, chat, 1, E2ECrypto::aesGCMEncrypt(bytesOf("你好"), chatKey), {}, 0, {});

    bench::BareEchoServer bare;
    bench::BareEchoClient raw(bare.port(), 1);
    std::vector<double> echoes;
    auto echoRounds = [&] {
        for (int i = 0; i < 20; ++i) {
            const auto t = Clock::now();
            raw.round(1);
            echoes.push_back(ms(Clock::now() - t) * 1000);
        }
    };

    // One app as the page shows it, signed in as `user`, its frames timed, the chat open.
    struct App {
        std::shared_ptr<FrameTimes> times = std::make_shared<FrameTimes>();
        std::shared_ptr<ZunoSession> session;
        std::shared_ptr<ShellRoot> root = std::make_shared<ShellRoot>();
        std::unique_ptr<ui::Host> host;
        std::unique_ptr<PageFeed> page;
    };
    auto start = [&](std::int64_t user) -> std::unique_ptr<App> {
        auto app = std::make_unique<App>();
        ZunoSessionOptions options;
        options.clientTiming.rpcCallTimeout = 5s;
        auto times = app->times;
        app->session = std::make_shared<ZunoSession>(
            w.server.rpcURL(), w.server.wsURL(), nullptr,
            [times](const std::string& url, const std::string& token) -> std::shared_ptr<FrameTransport> {
                return std::make_shared<TimedFrames>(std::make_shared<WSSTransport>(url, token), times);
            },
            options);
        test::runTask(app->session->wire(w.issueTokens(user)));
        app->root->session = app->session;
        app->root->router = std::make_shared<AppRouter>();
        app->root->shell = std::make_shared<MainTabShell>(app->root->router);
        app->host = std::make_unique<ui::Host>(app->root, pageConfig());
        app->page = std::make_unique<PageFeed>(*app->host);
        const std::string rowID = "ConversationRow-" + std::to_string(chat);
        if (!runUntil([&] { return findVisible(*app->host, rowID) != nullptr; }, 30s)) return nullptr;
        settle(200ms);
        app->page->watch("ChatMessageList");
        app->host->tap(findVisible(*app->host, rowID));
        if (!app->page->waitSeen(10s)) return nullptr;
        const auto& store = app->root->shell->conversationStore();
        if (!runUntil([&] { return store->sealsConversation(chat); }, 10s)) return nullptr;
        settle(300ms);
        return app;
    };
    const int samples = quick ? 7 : 41, warmUp = 3;

    // The sender: a text typed and its send button tapped, in a turn of the main executor as the
    // page's tap arrives.
    std::vector<double> taps;
    {
        auto a = start(alice);
        if (!a) {
            std::fprintf(stderr, "app_responsiveness: the sender's chat did not open\n");
            return result;
        }
        for (int i = 0; i < warmUp + samples; ++i) {
            ui::Node* field = findVisible(*a->host->tree(), ui::Query::byKind(ui::Kind::textField));
            if (!field || !a->host->setText(field, "text " + std::to_string(i))) return result;
            settle(20ms);
            ui::Node* send = findVisible(*a->host->tree(), ui::Query::byLabel("发送"));
            if (!send) {
                std::fprintf(stderr, "app_responsiveness: no send button\n");
                return result;
            }
            a->times->requestWritten.reset();
            std::optional<Clock::time_point> tapped;
            asio::post(mainExecutor(), [&] {
                tapped = Clock::now();
                a->host->tap(send);
            });
            if (!runUntil([&] { return a->times->requestWritten.has_value(); }, 5s)) return result;
            if (i >= warmUp) taps.push_back(ms(*a->times->requestWritten - *tapped) * 1000);
            settle(60ms);
            if (i % 4 == 0) echoRounds();
        }
        a->page->off();
        a->session->logout();
        settle(50ms);
    }

    // The receiver: texts pushed into the open chat, sealed as the sender's app seals them.
    std::vector<double> pushes;
    // An echo round after the same pause as each pushed text: what waking from that pause costs
    // a bare round on this machine, printed beside the goal line for reference.
    std::vector<double> pausedEchoes;
    {
        auto b = start(bob);
        if (!b) {
            std::fprintf(stderr, "app_responsiveness: the receiver's chat did not open\n");
            return result;
        }
        for (int i = 0; i < warmUp + samples; ++i) {
            const std::string text = "pushed text " + std::to_string(i);
            b->page->watch(text);
            b->times->frameRead.reset();
            b->times->armed = true;
            const auto sent = w.world.sendMessage(alice, chat, 1, E2ECrypto::aesGCMEncrypt(bytesOf(text), chatKey), {}, 0, {});
            const auto seen = b->page->waitSeen(5s);
            if (!seen || !b->times->frameRead) {
                std::fprintf(stderr, "app_responsiveness: pushed text %d never reached the page\n", i);
                return result;
            }
            if (i >= warmUp) pushes.push_back(ms(*seen - *b->times->frameRead) * 1000);
            // The read mark goes out after a pause, and its push must not be the next text's
            // first frame: the next text waits until the mark is in and its push handled.
            if (!runUntil([&] { return w.world.readPosition(bob, chat) >= sent.seq; }, 5s)) {
                std::fprintf(stderr, "app_responsiveness: pushed text %d was never marked read\n", i);
                return result;
            }
            settle(100ms);
            if (i >= warmUp) {
                const auto t = Clock::now();
                raw.round(1);
                pausedEchoes.push_back(ms(Clock::now() - t) * 1000);
                settle(100ms);
            }
            if (i % 4 == 0) echoRounds();
        }
        b->page->off();
        b->session->logout();
        settle(50ms);
    }
    echoRounds();
    result.tapToWriteUs = median(taps);
    result.pushToPatchUs = median(pushes);
    result.echoRoundUs = median(echoes);
    result.pausedEchoRoundUs = median(pausedEchoes);
    result.ok = true;
    return result;
}

// Runs `f` in a child process of its own; its record comes back through a pipe.
template <class R, class F>
std::optional<R> inChild(F f) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        setLogSink([](const std::string&) {});
        bench::PipeChannel out(fds[1]);
        R r{};
        try {
            r = f();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "app_responsiveness: %s\n", e.what());
        }
        out.send(r);
        std::fflush(stderr);
        _exit(0);
    }
    close(fds[1]);
    bench::PipeChannel in(fds[0]);
    const auto r = in.receive<R>();
    waitpid(pid, nullptr, 0);
    if (!r || !r->ok) return std::nullopt;
    return r;
}

const char* verdict(bool met) { return met ? "met" : "missed"; }

} // namespace

int main(int argc, char** argv) {
    // --chats, --start-up, --echo: only those parts (all when none is named).
    bool chatsPart = false, startPart = false, echoPart = false, textPart = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") quick = true;
        else if (a == "--chats") chatsPart = true;
        else if (a == "--start-up") startPart = true;
        else if (a == "--echo") echoPart = true;
        else if (a == "--text") textPart = true;
        else if (a.starts_with("--sizes="))
            for (std::size_t at = 8; at < a.size();) {
                const auto comma = a.find(',', at);
                onlySizes.insert(std::strtoull(a.substr(at, comma - at).c_str(), nullptr, 10));
                at = comma == std::string::npos ? a.size() : comma + 1;
            }
    }
    if (!chatsPart && !startPart && !echoPart && !textPart) chatsPart = startPart = echoPart = textPart = true;

    // Chats: 20 and 50 are the references.
    std::vector<std::pair<std::size_t, ChatResult>> chats;
    for (std::size_t length : {20, 50, 1000, 10000}) {
        if (!chatsPart) break;
        if (skipped(length)) continue;
        const auto r = inChild<ChatResult>([length] { return runChat(length); });
        if (!r) {
            std::printf("app_responsiveness: chat of %zu: the run failed\n", length);
            continue;
        }
        std::printf("app_responsiveness: chat of %5zu (%zu held): opened first in %.2f ms, opened again in %.2f ms, "
                    "one new message %.2f ms (%zu-byte patch)\n",
                    length, r->held, r->firstOpenMs, r->openMs, r->messageMs, r->patchBytes);
        std::fflush(stdout);
        chats.emplace_back(length, *r);
    }
    std::vector<std::pair<std::size_t, StartResult>> starts;
    for (std::size_t size : {10, 1000, 10000}) {
        if (!startPart) break;
        if (skipped(size)) continue;
        const auto r = inChild<StartResult>([size] { return runStart(size); });
        if (!r) {
            std::printf("app_responsiveness: start-up with %zu conversations: the run failed\n", size);
            continue;
        }
        std::printf("app_responsiveness: start-up with %5zu conversations: the shell entered after %.1f ms, first rows written "
                    "after %.1f ms\n",
                    size, r->mainMs, r->firstRowsMs);
        std::fflush(stdout);
        starts.emplace_back(size, *r);
    }
    const auto echo = echoPart ? inChild<EchoResult>([] { return runEcho(); }) : std::nullopt;
    const auto text = textPart ? inChild<TextPathResult>([] { return runTextPath(); }) : std::nullopt;

    auto chatOf = [&](std::size_t n) -> const ChatResult* {
        for (auto& [size, r] : chats)
            if (size == n) return &r;
        return nullptr;
    };
    auto startOf = [&](std::size_t n) -> const StartResult* {
        for (auto& [size, r] : starts)
            if (size == n) return &r;
        return nullptr;
    };
    bool all = true;
    for (std::size_t n : {1000, 10000}) {
        const auto* r = chatOf(n);
        const auto* ref = chatOf(20);
        if (!r || !ref) {
            std::printf("app_responsiveness: one new message in a chat of %zu: not measured (goal within %gx of 20: missed)\n", n,
                        kGoalMessageRatio);
            all = false;
            continue;
        }
        const double ratio = r->messageMs / ref->messageMs;
        std::printf("app_responsiveness: one new message, frame to page patch, chat of %zu / chat of 20 = %.2fx (%.2f ms / "
                    "%.2f ms; goal within %gx: %s)\n",
                    n, ratio, r->messageMs, ref->messageMs, kGoalMessageRatio, verdict(ratio <= kGoalMessageRatio));
        all = all && ratio <= kGoalMessageRatio;
    }
    for (std::size_t n : {1000, 10000}) {
        const auto* r = chatOf(n);
        const auto* ref = chatOf(50);
        if (!r || !ref) {
            std::printf("app_responsiveness: opening a chat of %zu: not measured (goal within %gx of 50: missed)\n", n, kGoalOpenRatio);
            all = false;
            continue;
        }
        const double ratio = r->openMs / ref->openMs;
        std::printf("app_responsiveness: opening a chat, tap to patch written, chat of %zu / chat of 50 = %.2fx (%.2f ms / %.2f "
                    "ms; first opening %.2f ms / %.2f ms; goal within %gx: %s)\n",
                    n, ratio, r->openMs, ref->openMs, r->firstOpenMs, ref->firstOpenMs, kGoalOpenRatio,
                    verdict(ratio <= kGoalOpenRatio));
        all = all && ratio <= kGoalOpenRatio;
    }
    if (const auto *r = startOf(10000), *ref = startOf(10); r && ref) {
        const double ratio = r->firstRowsMs / ref->firstRowsMs;
        std::printf("app_responsiveness: start-up to the list's first rows written, 10000 conversations / 10 = %.2fx (%.1f ms / "
                    "%.1f ms; goal within %gx: %s)\n",
                    ratio, r->firstRowsMs, ref->firstRowsMs, kGoalStartRatio, verdict(ratio <= kGoalStartRatio));
        all = all && ratio <= kGoalStartRatio;
    } else {
        std::printf("app_responsiveness: start-up with 10000 conversations: not measured (goal within %gx of 10: missed)\n",
                    kGoalStartRatio);
        all = false;
    }
    for (std::size_t n : {1000, 10000}) {
        const auto* r = startOf(n);
        if (!r) {
            std::printf("app_responsiveness: a one-row change in a list of %zu: not measured (goal under %g: missed)\n", n,
                        kGoalRowShare);
            all = false;
            continue;
        }
        const double share = r->oneRowHotUs / r->fullRenderHotUs;
        const bool met = share < kGoalRowShare && r->asThatRow;
        std::printf("app_responsiveness: a one-row change in a list of %zu rows: %.0f us against a full render of %.0f us = "
                    "%.3f, %zu op(s) in a %zu-byte patch%s (goal under %g, sent as that row: %s); after an idle moment: "
                    "%.0f us against %.0f us = %.3f\n",
                    n, r->oneRowHotUs, r->fullRenderHotUs, share, r->oneRowOps, r->oneRowBytes,
                    r->asThatRow ? " within the row" : " reaching outside the row", kGoalRowShare, verdict(met), r->oneRowUs,
                    r->fullRenderUs, r->oneRowUs / r->fullRenderUs);
        all = all && met;
    }
    if (echo) {
        const double share = echo->callsPerSecond / echo->echoesPerSecond;
        std::printf("app_responsiveness: pipelined client calls %.0f/s, bare WebSocket echoes %.0f/s = %.2f of the bare rate "
                    "(goal at least %g: %s)\n",
                    echo->callsPerSecond, echo->echoesPerSecond, share, kGoalEchoShare, verdict(share >= kGoalEchoShare));
        all = all && share >= kGoalEchoShare;
    } else if (echoPart) {
        std::printf("app_responsiveness: pipelined calls: the run failed (goal at least %g: missed)\n", kGoalEchoShare);
        all = false;
    }
    if (text) {
        const struct {
            const char* what;
            double us;
        } lines[] = {{"the sender's tap to request written", text->tapToWriteUs},
                     {"the receiver's push read to page patch written", text->pushToPatchUs}};
        for (const auto& line : lines) {
            const double ratio = line.us / text->echoRoundUs;
            std::printf("app_responsiveness: one text, %s: %.0f us against a bare WebSocket echo round of %.0f us = %.2fx "
                        "(goal within %gx: %s)\n",
                        line.what, line.us, text->echoRoundUs, ratio, kGoalTextRatio, verdict(ratio <= kGoalTextRatio));
            all = all && ratio <= kGoalTextRatio;
        }
        std::printf("app_responsiveness: one text, for reference: a bare echo round after the same pause as each pushed "
                    "text takes %.0f us; the receiver's line is %.2fx of it\n",
                    text->pausedEchoRoundUs, text->pushToPatchUs / text->pausedEchoRoundUs);
    } else if (textPart) {
        std::printf("app_responsiveness: the path of one text: the run failed (goal within %gx of an echo round: missed)\n",
                    kGoalTextRatio);
        all = false;
    }
    std::printf("app_responsiveness: every goal: %s\n", verdict(all));
    return 0;
}

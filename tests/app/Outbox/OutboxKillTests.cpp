// What a person sent survives the process being killed at any moment: a child process runs the
// app's session, store and client against the fake server of this process and sends texts,
// photos, albums, documents, locations, voice clips and videos, online and offline, and is killed
// at random points and started again. In the end the peer has every message once, in order per
// conversation, and the database is sound.
//
// ZUNO_OUTBOX_KILL_ROUNDS sets the number of killed rounds (6 by default).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "app/App/ZunoSession.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "core/Storage/Database.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/media/Image.hpp"
#include "tests/app/RichSends/FakeMicrophone.hpp"
#include "tests/support/GeneratedVideo.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/fake/JoinedWorld.hpp"

extern char** environ;

namespace zuno {
namespace {

using namespace std::chrono_literals;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Which kind the i-th message is; the cycle's length is odd, so each kind goes to both chats.
enum class Kind { text, photo, album, document, location, voice, video };
Kind kindOf(int i) {
    static const Kind cycle[] = {Kind::text,     Kind::photo, Kind::album, Kind::text, Kind::document,
                                 Kind::location, Kind::text,  Kind::voice, Kind::video};
    return cycle[i % 9];
}
std::string textOf(int i) { return "m" + std::to_string(i); }

// How the peer sees a kind: by the message type the server stored.
std::string label(std::int32_t msgType) {
    switch (msgType) {
    case 1: return "text";
    case 2: return "photo";
    case 3: return "album";
    case 4: return "voice";
    case 5: return "video";
    case 9: return "document";
    case 11: return "location";
    default: return "type " + std::to_string(msgType);
    }
}
std::string label(Kind kind) {
    static const std::int32_t types[] = {1, 2, 3, 9, 11, 4, 5};
    return label(types[static_cast<int>(kind)]);
}

Bytes jpeg(int i, int salt) {
    const auto shade = static_cast<std::uint8_t>(i * 7 + salt);
    return *media::encodeJpeg(media::Image{8, 8, Bytes(8 * 8 * 4, shade)}, 0.9);
}

// ---- the child: one launch of the app's sending side

TEST(OutboxKillChild, SendsItsShareThenWaitsToBeKilled) {
    if (env("ZUNO_OUTBOX_CHILD") != "1") GTEST_SKIP() << "runs only as the kill test's child process";
    paths::setRootOverride(env("ZUNO_OUTBOX_ROOT"));
    const std::int64_t uid = std::stoll(env("ZUNO_OUTBOX_UID"));
    const std::int64_t conversations[2] = {std::stoll(env("ZUNO_OUTBOX_CONV_A")), std::stoll(env("ZUNO_OUTBOX_CONV_B"))};
    const int start = std::stoi(env("ZUNO_OUTBOX_START"));
    const int total = std::stoi(env("ZUNO_OUTBOX_TOTAL"));
    const int pauseMs = std::stoi(env("ZUNO_OUTBOX_PAUSE_MS"));
    const bool online = env("ZUNO_OUTBOX_ONLINE") == "1";
    const bool last = env("ZUNO_OUTBOX_LAST") == "1";

    auto store = std::make_shared<ConversationStore>();
    std::shared_ptr<ZunoSession> session;
    std::shared_ptr<LocalDatabase> database;
    if (online) {
        ZunoSessionOptions options;
        options.clientTiming.rpcCallTimeout = 5s;
        session = std::make_shared<ZunoSession>(env("ZUNO_OUTBOX_RPC"), env("ZUNO_OUTBOX_WS"), nullptr,
                                                ZunoSession::FrameTransportFactory{}, options);
        test::runTask(session->wire(Tokens{env("ZUNO_OUTBOX_ACCESS"), env("ZUNO_OUTBOX_REFRESH"),
                                           Date::now().addingTimeInterval(3600)}));
        session->populateCachedConversations(store);
        test::runTask(session->populateConversations(store));
        database = session->localDB();
    } else {
        database = std::make_shared<LocalDatabase>(LocalDatabase::pathForUser(uid));
        store->setConnectionState(ChatConnectionState::offline());
        store->attach(nullptr, uid, database);
    }
    ASSERT_TRUE(database);

    // Bodies travel sealed, so the parent knows each message by its client id: written here once
    // the message is made (a kill between the two leaves one unnamed, which the parent can place).
    const int made = ::open(env("ZUNO_OUTBOX_MADE").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(made, 0);
    // Rows made here carry negative ids until the server's answer; the read model's copies do not.
    auto localIDs = [&] {
        std::set<std::string> ids;
        for (const auto& m : store->messages())
            if (m.owner == MessageOwner::mine && m.id < 0) ids.insert(m.clientRequestID);
        return ids;
    };
    // A clip the microphone records, and the files a person picks, kept where a person keeps them.
    test::MicrophoneOverride mic;
    const auto picked = paths::dataRoot() / "picked";
    std::filesystem::create_directories(picked);
    auto send = [](std::shared_ptr<ConversationStore> store, int i, std::int64_t conversation, std::filesystem::path picked,
                   bool* finished) -> Task<void> {
        switch (kindOf(i)) {
        case Kind::text: co_await store->sendText(textOf(i), conversation); break;
        case Kind::photo: co_await store->sendPhotoReal(conversation, jpeg(i, 0), "image/jpeg"); break;
        case Kind::album: {
            std::vector<Bytes> pictures;
            pictures.push_back(jpeg(i, 1));
            pictures.push_back(jpeg(i, 2));
            co_await store->sendPhotoAlbumReal(conversation, std::move(pictures), false);
            break;
        }
        case Kind::document: {
            const auto file = picked / ("notes-" + std::to_string(i) + ".txt");
            std::ofstream(file) << "document " << i;
            store->sendDocument(conversation, file);
            break;
        }
        case Kind::location: store->sendLocation(30 + i, 120, "place " + std::to_string(i), "street", conversation); break;
        case Kind::voice:
            store->startVoiceRecording();
            store->sendVoiceRecording(conversation, 1);
            break;
        case Kind::video: {
            const auto file = picked / ("clip-" + std::to_string(i) + ".mp4");
            test::writeGeneratedVideo(file, test::GeneratedVideo{.frames = 3});
            co_await store->sendVideoReal(conversation, file);
            break;
        }
        }
        *finished = true;
    };
    for (int i = start; i < total; ++i) {
        const auto before = localIDs();
        bool finished = false;
        spawnDetached(mainExecutor(), send(store, i, conversations[i % 2], picked, &finished), "[kill child]");
        std::string id;
        ASSERT_TRUE(runUntil([&] {
            for (const auto& candidate : localIDs())
                if (!before.contains(candidate)) id = candidate;
            return !id.empty();
        }, 10s));
        const std::string line = std::to_string(i) + " " + id + "\n";
        ASSERT_EQ(::write(made, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ASSERT_TRUE(runUntil([&] { return finished; }, 10s));
        runUntil([] { return false; }, std::chrono::milliseconds(pauseMs));
    }
    if (!last) {
        // Sends go on meanwhile, until the parent kills this process.
        runUntil([] { return false; }, 60s);
        return;
    }
    // The last launch: a row a send failure left failed is sent again, as a person would.
    for (const auto& m : store->messages())
        if (m.owner == MessageOwner::mine && m.status == MessageStatus::failed) store->retry(m.id);
    ASSERT_TRUE(runUntil([&] { return store->syncSummary().pendingOutgoingCount == 0 && database->outboxMessages().empty(); }, 30s))
        << "the outbox did not empty";
    if (session) session->logout();
    runUntilIdle();
}

// ---- the parent

class OutboxKill : public ::testing::Test {
protected:
    void SetUp() override {
        alice = w.addUser("alice", "Alice");
        bob = w.addUser("bob", "Bob");
        w.world.makeFriends(alice, bob);
        direct = w.world.directConversation(alice, bob);
        group = w.world.createGroup(alice, "Both of us", {bob});
        tokens = w.issueTokens(alice);
        childRoot = paths::dataRoot().parent_path() / "outbox-child";
        std::filesystem::create_directories(childRoot / "tmp");
        std::filesystem::permissions(childRoot, std::filesystem::perms::owner_all);
    }

    // Starts one launch of the child; returns its process id.
    pid_t launch(int start, bool online, bool last, int pauseMs) {
        std::vector<std::string> vars = {
            "ZUNO_OUTBOX_CHILD=1",
            "ZUNO_OUTBOX_ROOT=" + childRoot.string(),
            "ZUNO_OUTBOX_UID=" + std::to_string(alice),
            "ZUNO_OUTBOX_CONV_A=" + std::to_string(direct),
            "ZUNO_OUTBOX_CONV_B=" + std::to_string(group),
            "ZUNO_OUTBOX_START=" + std::to_string(start),
            "ZUNO_OUTBOX_TOTAL=" + std::to_string(total),
            "ZUNO_OUTBOX_PAUSE_MS=" + std::to_string(pauseMs),
            std::string("ZUNO_OUTBOX_ONLINE=") + (online ? "1" : "0"),
            std::string("ZUNO_OUTBOX_LAST=") + (last ? "1" : "0"),
            "ZUNO_OUTBOX_RPC=" + w.server.rpcURL(),
            "ZUNO_OUTBOX_WS=" + w.server.wsURL(),
            "ZUNO_OUTBOX_ACCESS=" + tokens.access,
            "ZUNO_OUTBOX_REFRESH=" + tokens.refresh,
            "ZUNO_OUTBOX_MADE=" + (childRoot / "made.log").string(),
            // The child's own scratch folders stay inside this test's root.
            "TMPDIR=" + (childRoot / "tmp").string(),
        };
        for (char** e = environ; *e; ++e) {
            std::string_view entry(*e);
            if (!entry.starts_with("ZUNO_OUTBOX_") && !entry.starts_with("TMPDIR=") && !entry.starts_with("GTEST_"))
                vars.emplace_back(entry);
        }
        std::vector<char*> envp;
        for (auto& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=OutboxKillChild.*";
        char* argv[] = {exe.data(), filter.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (childRoot / "child.log").string();
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) throw std::runtime_error("could not start the child");
        return pid;
    }

    // The child's data root is its root's "data" folder.
    std::filesystem::path childDatabase() const { return childRoot / "data" / "users" / std::to_string(alice) / "local.db"; }

    std::string childLog() const {
        std::ifstream in(childRoot / "child.log");
        std::stringstream text;
        text << in.rdbuf();
        auto s = text.str();
        return s.size() > 4000 ? s.substr(s.size() - 4000) : s;
    }

    // How far the sending side got: every message made is on the server or in the kept outbox
    // (or both, when the server stored it but its answer was lost). Names the one message a kill
    // may have left unnamed, which is the last one made.
    int messagesMade() {
        std::set<std::string> made;
        for (auto id : {direct, group}) {
            const auto conversation = w.world.conversation(id);
            for (const auto& m : conversation->messages)
                if (m.senderID == alice) made.insert(m.clientMsgID);
        }
        const auto file = childDatabase();
        if (std::filesystem::exists(file)) {
            LocalDatabase db(file);
            for (const auto& row : db.outboxMessages()) made.insert(row.clientRequestID);
        }
        std::ifstream in(childRoot / "made.log");
        int index = 0;
        std::string id;
        while (in >> index >> id) indexOf[id] = index;
        std::vector<std::string> unnamed;
        for (const auto& m : made)
            if (!indexOf.contains(m)) unnamed.push_back(m);
        EXPECT_LE(unnamed.size(), 1u) << "more than one message made without its name written";
        if (unnamed.size() == 1) indexOf[unnamed.front()] = static_cast<int>(made.size()) - 1;
        return static_cast<int>(made.size());
    }

    void expectSoundDatabase() {
        const auto file = childDatabase();
        if (!std::filesystem::exists(file)) return;
        sql::Database raw(file);
        const auto verdict = raw.read([&] {
            auto& st = raw.prepared("PRAGMA integrity_check");
            std::string v = st.step() ? st.textAt(0) : "";
            st.reset();
            return v;
        });
        EXPECT_EQ(verdict, "ok");
    }

    // What the peer can read of one conversation, in the server's order: each message by the
    // number it was made under and its kind.
    std::vector<std::string> received(std::int64_t conversation) const {
        std::vector<std::string> out;
        const auto stored = w.world.conversation(conversation);
        for (const auto& m : stored->messages) {
            if (m.senderID != alice) continue;
            auto it = indexOf.find(m.clientMsgID);
            out.push_back((it == indexOf.end() ? std::string("unknown") : std::to_string(it->second)) + " " + label(m.msgType));
        }
        return out;
    }
    std::vector<std::string> expected(int which) const {
        std::vector<std::string> out;
        for (int i = which; i < total; i += 2) out.push_back(std::to_string(i) + " " + label(kindOf(i)));
        return out;
    }

    fake::JoinedWorld w;
    std::int64_t alice = 0, bob = 0, direct = 0, group = 0;
    Tokens tokens;
    std::filesystem::path childRoot;
    int total = 0;
    // Each message's number, by its client id.
    std::map<std::string, int> indexOf;
};

TEST_F(OutboxKill, KilledAtRandomPointsTheSentMessagesArriveOnceAndInOrder) {
    int rounds = 6;
    if (const auto asked = env("ZUNO_OUTBOX_KILL_ROUNDS"); !asked.empty()) rounds = std::max(1, std::stoi(asked));
    total = rounds * 5 + 6;
    std::mt19937 random(std::random_device{}());
    SCOPED_TRACE("rounds " + std::to_string(rounds));

    for (int round = 0; round < rounds; ++round) {
        const int start = messagesMade();
        // Every third launch is offline: its rows wait in the outbox for the next online one.
        const bool online = round % 3 != 1;
        const int pauseMs = std::uniform_int_distribution<int>(2, 25)(random);
        const auto killAfter = std::chrono::milliseconds(std::uniform_int_distribution<int>(60, 500)(random));
        SCOPED_TRACE("round " + std::to_string(round) + (online ? " online" : " offline") + " from message " +
                     std::to_string(start) + ", killed after " + std::to_string(killAfter.count()) + " ms");
        const pid_t pid = launch(start, online, false, pauseMs);
        // The server answers on its own thread meanwhile.
        std::this_thread::sleep_for(killAfter);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended before it was killed:\n" << childLog();
        expectSoundDatabase();
        ASSERT_GE(messagesMade(), start) << "a message made earlier was lost";
    }

    const pid_t pid = launch(messagesMade(), true, true, 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << childLog();
    expectSoundDatabase();
    EXPECT_EQ(messagesMade(), total);
    EXPECT_EQ(received(direct), expected(0));
    EXPECT_EQ(received(group), expected(1));
}

} // namespace
} // namespace zuno

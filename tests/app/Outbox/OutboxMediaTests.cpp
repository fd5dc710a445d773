// Every kind a person sends survives a restart: albums, voice clips, videos, documents,
// locations and forwards are kept in the user's database with private copies of their media,
// shown again after a restart with their kind and status, and sent once with their own client ids.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

#include "app/Conversation/Bubbles/ChatMediaFetcher.hpp"
#include "app/Conversation/ConversationMediaServing.hpp"
#include "tests/app/Outbox/OutboxFixture.hpp"
#include "tests/app/RichSends/FakeMicrophone.hpp"
#include "tests/support/FullDisk.hpp"
#include "tests/support/GeneratedVideo.hpp"
#include "tests/support/LogCapture.hpp"

namespace zuno {
namespace {

using namespace convtest;

constexpr std::int64_t mediaUser = 32;

Bytes readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A scripted server serving the media sends too: each send is recorded as its name, the client
// id it carried and the bytes it took, read when it is sent (a kept copy is gone once sent).
class MediaOutboxServer final : public ScriptedServer, public ConversationMediaServing {
public:
    struct Sent {
        std::string call;
        std::string clientID;
        std::vector<Bytes> bytes;
        bool operator==(const Sent&) const = default;
        friend void PrintTo(const Sent& s, std::ostream* os) {
            *os << s.call << " id=" << s.clientID << " sizes=";
            for (const auto& b : s.bytes) *os << b.size() << ' ';
        }
    };
    std::vector<Sent> media;
    // While set, media sends wait for the test to let them go.
    bool hold = false;

    Task<SendResult> sendPhotoAlbum(PhotoAlbumUploadRequest request, std::function<void(double)>) override {
        media.push_back({"album", request.clientMsgID, request.imageDataList});
        co_await waitWhileHeld();
        co_return SendResult{nextMessageID++, nextSeq++, Date(1)};
    }
    Task<SendResult> sendVoice(std::filesystem::path file, std::int32_t, std::int64_t, std::string clientMsgID) override {
        media.push_back({"voice", clientMsgID, {readAll(file)}});
        co_await waitWhileHeld();
        co_return SendResult{nextMessageID++, nextSeq++, Date(1)};
    }
    Task<SendResult> sendVideo(VideoUploadRequest request, std::function<void(double)>) override {
        media.push_back({"video", request.clientMsgID, {readAll(request.videoURL)}});
        co_await waitWhileHeld();
        co_return SendResult{nextMessageID++, nextSeq++, Date(1)};
    }
    // The document's message itself leaves through sendText with the row's client id.
    Task<std::string> uploadDocumentBody(Bytes plaintext, std::int64_t, std::string, Bytes, std::function<void(double)>) override {
        media.push_back({"document", "", {std::move(plaintext)}});
        co_await waitWhileHeld();
        co_return "doc-ref";
    }

private:
    Task<void> waitWhileHeld() {
        while (hold) {
            asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::milliseconds(1));
            co_await t.async_wait(asio::use_awaitable);
        }
    }
};

// Fetches a forwarded medium's body by its reference, as the real downloader would.
class ScriptedFetcher final : public ChatMediaFetcher {
public:
    explicit ScriptedFetcher(std::map<std::string, Bytes> bodies) : bodies_(std::move(bodies)) {}
    Task<Bytes> fetch(std::string objectRef, Bytes) override {
        auto it = bodies_.find(objectRef);
        if (it == bodies_.end()) throw std::runtime_error("no such object");
        co_return it->second;
    }

private:
    std::map<std::string, Bytes> bodies_;
};

class OutboxMedia : public ::testing::Test, public OutboxFixture {
protected:
    OutboxMedia() : OutboxFixture(mediaUser) {}
    void TearDown() override { setChatMediaFetcherFactory({}); }

    std::shared_ptr<ConversationStore> launch(std::shared_ptr<ConversationServing> client, bool online) {
        return OutboxFixture::launch(std::move(client), online, {textRow(41, 7, "earlier words"), receivedDocument(), receivedPlace()});
    }
    // The process ends: nothing of the store or its database object is left.
    void end(std::shared_ptr<ConversationStore>& store) {
        runUntilIdle();
        store.reset();
        database.reset();
    }
    std::vector<std::string> keptFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(outboxFolder(), ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::filesystem::path file(const std::string& name, const Bytes& body) {
        auto path = dir / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
        return path;
    }
    // A document and a place Bob sent, which the person forwards.
    static ChatMessage receivedDocument() {
        ChatMessage m{.id = 42, .conversationID = 7, .kind = MessageKind::document, .owner = MessageOwner::other, .text = "plan.pdf"};
        m.documentFilename = "plan.pdf";
        m.documentMime = "application/pdf";
        m.documentObjectRef = "obj-plan";
        m.documentContentKey = Bytes(32, 0x5a);
        return m;
    }
    static ChatMessage receivedPlace() {
        ChatMessage m{.id = 43, .conversationID = 7, .kind = MessageKind::location, .owner = MessageOwner::other, .text = "Harbour"};
        m.locationLat = 22.25;
        m.locationLng = 114.5;
        m.locationTitle = "Harbour";
        m.locationAddress = "Pier 3";
        return m;
    }
    const ChatMessage& sourceRow(const ConversationStore& store, std::int64_t id) const {
        for (const auto& m : store.messages())
            if (m.id == id) return m;
        throw std::runtime_error("no source row");
    }

    std::filesystem::path dir = paths::makeTempDirectory();
    std::shared_ptr<MediaOutboxServer> server = std::make_shared<MediaOutboxServer>();
};

// One of each kind made offline comes back after a restart as it was, and goes out once, in
// order, each under its own client id with the very bytes it was made with.
TEST_F(OutboxMedia, EveryKindComesBackAfterARestartAndGoesOutOnceWithItsBytes) {
    test::MicrophoneOverride mic;
    mic.mic->clip = Bytes{'v', 'o', 'i', 'c', 'e'};
    const auto videoFile = dir / "picked.mp4";
    test::writeGeneratedVideo(videoFile);
    const Bytes videoBytes = readAll(videoFile);
    const Bytes documentBytes{'r', 'e', 'p', 'o', 'r', 't'};
    const auto documentFile = file("report.txt", documentBytes);
    const std::vector<Bytes> album{picture(20), picture(200), picture(120)};
    setChatMediaFetcherFactory([](const std::shared_ptr<ConversationServing>&) -> std::shared_ptr<ChatMediaFetcher> {
        return std::make_shared<ScriptedFetcher>(std::map<std::string, Bytes>{{"obj-plan", Bytes{'p', 'l', 'a', 'n'}}});
    });

    auto first = launch(nullptr, false);
    run(first->sendPhotoAlbumReal(7, album, true));
    first->startVoiceRecording();
    const auto recording = mic.mic->files.back();
    first->sendVoiceRecording(7, 3);
    run(first->sendVideoReal(8, videoFile));
    first->sendDocument(7, documentFile);
    first->sendLocation(31.5, 121.25, "Cafe", "1 Main St", 8);
    first->forwardMessage(sourceRow(*first, 41), 8);
    first->forwardMessage(sourceRow(*first, 42), 8);
    first->forwardMessage(sourceRow(*first, 43), 7);
    // The clip and the document are copied once they are complete.
    ASSERT_TRUE(runUntil([&] { return keptFiles().size() == 6; }, std::chrono::seconds(5))) << ::testing::PrintToString(keptFiles());
    const auto before = mine(*first);
    ASSERT_EQ(before.size(), 8u);
    for (const auto& entry : std::filesystem::directory_iterator(outboxFolder()))
        EXPECT_EQ(std::filesystem::status(entry).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << entry.path().filename();
    end(first);
    // What the person picked may be gone by the next launch: the copies are what is sent.
    std::filesystem::remove(videoFile);
    std::filesystem::remove(documentFile);

    auto second = launch(server, false);
    const auto after = mine(*second);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i].kind, before[i].kind);
        EXPECT_EQ(after[i].status, MessageStatus::queued);
        EXPECT_EQ(after[i].conversationID, before[i].conversationID);
        EXPECT_EQ(after[i].clientRequestID, before[i].clientRequestID);
        EXPECT_EQ(after[i].replyPreview, before[i].replyPreview);
        EXPECT_EQ(after[i].localAlbumPhotoData, before[i].localAlbumPhotoData);
        EXPECT_EQ(after[i].voiceDurationMs, before[i].voiceDurationMs);
        EXPECT_EQ(after[i].documentFilename, before[i].documentFilename);
        EXPECT_EQ(after[i].documentMime, before[i].documentMime);
        EXPECT_EQ(after[i].locationLat, before[i].locationLat);
        EXPECT_EQ(after[i].locationLng, before[i].locationLng);
        EXPECT_EQ(after[i].locationTitle, before[i].locationTitle);
        EXPECT_EQ(after[i].locationAddress, before[i].locationAddress);
    }
    EXPECT_EQ(after[0].localAlbumPhotoData, std::optional<std::vector<Bytes>>(album));
    EXPECT_EQ(after[3].documentByteSize, std::optional<std::int64_t>(static_cast<std::int64_t>(documentBytes.size())));
    EXPECT_FALSE(std::filesystem::exists(recording)) << "the recorder's plaintext outlived its kept copy";
    EXPECT_TRUE(server->calls.empty() && server->media.empty()) << "sent while offline";

    second->setConnectionState(ChatConnectionState::online());
    ASSERT_TRUE(runUntil([&] { return second->syncSummary().pendingOutgoingCount == 0; }, std::chrono::seconds(10)));
    for (const auto& m : mine(*second)) EXPECT_EQ(m.status, MessageStatus::sent) << m.text;
    using Sent = MediaOutboxServer::Sent;
    EXPECT_EQ(server->media, (std::vector<Sent>{{"album", before[0].clientRequestID, album},
                                                {"voice", before[1].clientRequestID, {mic.mic->clip}},
                                                {"video", before[2].clientRequestID, {videoBytes}},
                                                {"document", "", {documentBytes}},
                                                {"document", "", {Bytes{'p', 'l', 'a', 'n'}}}}));
    // Documents, locations and texts leave as messages of their own, each under its row's id.
    std::vector<std::pair<std::string, std::int32_t>> messages;
    for (const auto& d : server->drafts) messages.emplace_back(d.clientMsgID, d.mediaKind.value_or(1));
    EXPECT_EQ(messages, (std::vector<std::pair<std::string, std::int32_t>>{{before[3].clientRequestID, 9},
                                                                          {before[4].clientRequestID, 11},
                                                                          {before[5].clientRequestID, 1},
                                                                          {before[6].clientRequestID, 9},
                                                                          {before[7].clientRequestID, 11}}));
    EXPECT_TRUE(database->outboxMessages().empty());
    EXPECT_TRUE(keptFiles().empty()) << ::testing::PrintToString(keptFiles());

    // A third launch has nothing left to send.
    const auto sends = server->media.size() + server->drafts.size();
    end(second);
    auto third = launch(server, true);
    runUntilIdle();
    EXPECT_TRUE(mine(*third).empty());
    EXPECT_EQ(server->media.size() + server->drafts.size(), sends);
}

// What a kept medium needs at the next launch: its copy, else the file it was made from; an
// album missing one picture, or a file gone from both places, cannot go out and is dropped.
TEST_F(OutboxMedia, AMediumIsSentFromItsCopyElseItsSourceElseDropped) {
    struct Case {
        const char* name;
        const char* fileName;
        bool removeCopy;
        bool removeSource;
        bool restored;
    };
    for (const auto& c : {Case{"copy kept", "notes.txt", false, true, true},
                          Case{"copy gone, source kept", "notes.txt", true, false, true},
                          Case{"both gone", "notes.txt", true, true, false},
                          Case{"a name that is not UTF-8", "notes-\xff.txt", false, false, true}}) {
        SCOPED_TRACE(c.name);
        const Bytes body{'d', 'o', 'c'};
        const auto source = file(c.fileName, body);
        auto first = launch(nullptr, false);
        first->sendDocument(8, source);
        ASSERT_TRUE(runUntil([&] { return keptFiles().size() == 1; }, std::chrono::seconds(5)));
        const auto id = mine(*first).back().clientRequestID;
        end(first);
        if (c.removeCopy) std::filesystem::remove(outboxFolder() / (id + ".bin"));
        if (c.removeSource) std::filesystem::remove(source);

        test::LogCapture log;
        auto second = launch(server, false);
        const auto rows = mine(*second);
        ASSERT_EQ(rows.size(), c.restored ? 1u : 0u);
        EXPECT_EQ(log.countStartingWith("[Outbox] dropped a kept document whose medium is gone"), c.restored ? 0u : 1u);
        if (c.restored) {
            server->media.clear();
            second->setConnectionState(ChatConnectionState::online());
            ASSERT_TRUE(runUntil([&] { return second->syncSummary().pendingOutgoingCount == 0; }, std::chrono::seconds(5)));
            ASSERT_EQ(server->media.size(), 1u);
            EXPECT_EQ(server->media[0].bytes, std::vector<Bytes>{body});
        }
        EXPECT_TRUE(database->outboxMessages().empty());
        EXPECT_TRUE(keptFiles().empty());
        end(second);
    }

    // An album with one picture gone.
    auto first = launch(nullptr, false);
    run(first->sendPhotoAlbumReal(7, {picture(1), picture(2), picture(3)}, true));
    const auto id = mine(*first).back().clientRequestID;
    EXPECT_EQ(keptFiles(), (std::vector<std::string>{id + ".1.bin", id + ".2.bin", id + ".bin"}));
    end(first);
    std::filesystem::remove(outboxFolder() / (id + ".1.bin"));
    auto second = launch(server, false);
    EXPECT_TRUE(mine(*second).empty());
    EXPECT_TRUE(keptFiles().empty()) << "the album's other pictures stayed";
    EXPECT_TRUE(database->outboxMessages().empty());
}

// Online, a message written while an earlier medium of its chat is still going out waits for it,
// so the chat's order on the server is the order it was written in; a deleted row takes its
// copies with it.
TEST_F(OutboxMedia, LaterRowsWaitForAnEarlierMediumOfTheirChat) {
    const auto document = file("a.txt", Bytes{'a'});
    struct Case {
        const char* name;
        std::function<void(ConversationStore&)> send;
        const char* call;
    };
    const Case cases[] = {
        {"album", [&](ConversationStore& s) { run(s.sendPhotoAlbumReal(7, {picture(9), picture(99)}, true)); }, "album"},
        {"document", [&](ConversationStore& s) { s.sendDocument(7, document); }, "document"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->media.clear();
        server->calls.clear();
        auto store = launch(server, true);
        server->hold = true;
        c.send(*store);
        run(store->sendText("after it", 7));
        runUntil([] { return false; }, std::chrono::milliseconds(30));
        ASSERT_EQ(server->media.size(), 1u);
        EXPECT_EQ(server->media[0].call, c.call);
        EXPECT_EQ(server->count("sendText"), 0u) << "the text overtook the medium";
        EXPECT_EQ(database->outboxMessages().size(), 2u);

        server->hold = false;
        ASSERT_TRUE(runUntil([&] { return store->syncSummary().pendingOutgoingCount == 0; }, std::chrono::seconds(5)));
        ASSERT_FALSE(server->drafts.empty());
        EXPECT_EQ(server->drafts.back().text, "after it");
        EXPECT_TRUE(database->outboxMessages().empty());
        EXPECT_TRUE(runUntil([&] { return keptFiles().empty(); }, std::chrono::seconds(5)))
            << ::testing::PrintToString(keptFiles());
        end(store);
    }

    // Deleted before it went out: neither its row nor its copies stay.
    auto store = launch(nullptr, false);
    run(store->sendPhotoAlbumReal(7, {picture(5), picture(6)}, true));
    store->deleteLocalMessage(mine(*store).back().id);
    EXPECT_TRUE(keptFiles().empty());
    EXPECT_TRUE(database->outboxMessages().empty());
}

// A full disk while sending a medium: the row fails visibly, nothing of it goes out and no copy
// is left taking room; with room again a retry keeps each row, then sends it once.
TEST_F(OutboxMedia, AFullDiskRefusesEveryKindAndLeavesNoCopyBehind) {
    test::FullDisk disk; // before the database, so the database writes through it
    test::MicrophoneOverride mic;
    mic.mic->clip = Bytes{'v', 'o', 'i', 'c', 'e'};
    const auto videoFile = dir / "picked.mp4";
    test::writeGeneratedVideo(videoFile);
    const Bytes documentBytes{'r', 'e', 'p', 'o', 'r', 't'};
    const auto documentFile = file("report.txt", documentBytes);
    const std::vector<Bytes> album{picture(20), picture(200)};
    setChatMediaFetcherFactory([](const std::shared_ptr<ConversationServing>&) -> std::shared_ptr<ChatMediaFetcher> {
        return std::make_shared<ScriptedFetcher>(std::map<std::string, Bytes>{{"obj-plan", Bytes{'p', 'l', 'a', 'n'}}});
    });
    auto store = launch(server, true);
    struct Case {
        const char* name;
        std::function<void()> send;
    };
    const Case cases[] = {
        {"album", [&] { run(store->sendPhotoAlbumReal(7, album, true)); }},
        {"voice",
         [&] {
             store->startVoiceRecording();
             store->sendVoiceRecording(7, 3);
         }},
        {"video", [&] { run(store->sendVideoReal(8, videoFile)); }},
        {"document", [&] { store->sendDocument(7, documentFile); }},
        {"forwarded document", [&] { store->forwardMessage(sourceRow(*store, 42), 8); }},
        {"forwarded place", [&] { store->forwardMessage(sourceRow(*store, 43), 7); }},
    };
    disk.fill();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->setConnectionState(ChatConnectionState::online());
        const auto before = mine(*store).size();
        c.send();
        runUntilIdle();
        const auto rows = mine(*store);
        ASSERT_EQ(rows.size(), before + 1);
        EXPECT_EQ(rows.back().status, MessageStatus::failed);
        EXPECT_EQ(store->connectionState().detail(), "存储空间不足，消息未发送");
        EXPECT_TRUE(keptFiles().empty()) << ::testing::PrintToString(keptFiles());
    }
    EXPECT_TRUE(server->media.empty() && server->drafts.empty()) << "a row that could not be kept went out";

    disk.empty();
    store->setConnectionState(ChatConnectionState::online());
    const auto refused = mine(*store);
    for (const auto& row : refused) ASSERT_TRUE(store->retry(row.id)) << row.text;
    ASSERT_TRUE(runUntil([&] { return store->syncSummary().pendingOutgoingCount == 0; }, std::chrono::seconds(10)));
    for (const auto& row : mine(*store)) EXPECT_EQ(row.status, MessageStatus::sent) << row.text;
    std::multiset<std::string> media;
    for (const auto& m : server->media) media.insert(m.call);
    EXPECT_EQ(media, (std::multiset<std::string>{"album", "voice", "video", "document", "document"}));
    std::multiset<std::string> messages;
    for (const auto& d : server->drafts) messages.insert(d.clientMsgID);
    EXPECT_EQ(messages, (std::multiset<std::string>{refused[3].clientRequestID, refused[4].clientRequestID,
                                                    refused[5].clientRequestID}))
        << "the documents and the place, each once";
    EXPECT_TRUE(database->outboxMessages().empty());
    EXPECT_TRUE(runUntil([&] { return keptFiles().empty(); }, std::chrono::seconds(5))) << ::testing::PrintToString(keptFiles());
}

} // namespace
} // namespace zuno

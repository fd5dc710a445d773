/*
 * Tests the legacy client as a whole: how it wires its services around a given store, what boot
 * does, how calls are framed, and where server pushes end up. Boot connects the transport first
 * and announces the configured schema hash afterwards, so a failed connection leaves nothing
 * announced. Calls travel as a route and a payload, each with its length in front, and the reply
 * is handed back as it arrived. Pushes go through the dispatcher to the sync manager, which
 * records message ids and schema hashes and fills the text index.
 */
#include <gtest/gtest.h>

#include <boost/url/parse.hpp>

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/TypeRegistry.hpp"
#include "core/LegacyZunoClient.hpp"
#include "core/Transport/MockTransport.hpp"
#include "core/Transport/TransportError.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/JoinedBytes.hpp"

using namespace zuno;
using zuno::test::runTask;

namespace {

// Copies the parsed view into an owning url. Text that is not an absolute URI makes value() throw,
// so a mistyped endpoint fails the test at once.
boost::urls::url endpoint(std::string_view text) { return boost::urls::url(boost::urls::parse_absolute_uri(text).value()); }

// Builds a new store with its own registry and index on each call, so clients in different tests
// or loop rounds share no data.
std::shared_ptr<LocalDB> makeDB() {
    return std::make_shared<LocalDB>(std::make_shared<ObjectStore>(std::make_shared<TypeRegistry>()),
                                     std::make_shared<FTSIndex>());
}

} // namespace

TEST(LegacyZunoClientConfiguration, AbsentAndEmptyHashDiffer) {
    const auto url = endpoint("https://chat.example.com/api");
    EXPECT_EQ((LegacyZunoClientConfiguration{url, std::nullopt}), (LegacyZunoClientConfiguration{url, std::nullopt}));
    EXPECT_NE((LegacyZunoClientConfiguration{url, std::nullopt}), (LegacyZunoClientConfiguration{url, ""}));
    EXPECT_NE((LegacyZunoClientConfiguration{url, "h"}),
              (LegacyZunoClientConfiguration{endpoint("https://other.example.com/api"), "h"}));
    // %61 is the percent-encoded letter "a", so both URLs name the same path, yet the
    // configurations must differ: the spelling of the endpoint counts.
    EXPECT_NE((LegacyZunoClientConfiguration{url, "h"}),
              (LegacyZunoClientConfiguration{endpoint("https://chat.example.com/%61pi"), "h"}));
    EXPECT_EQ((LegacyZunoClientConfiguration{url, "h"}), (LegacyZunoClientConfiguration{url, "h"}));
}

TEST(LegacyZunoClient, WiresFreshServicesOverTheGivenStore) {
    auto db = makeDB();
    LegacyZunoClient client({endpoint("https://chat.example.com"), "h"}, nullptr, db);
    EXPECT_EQ(client.configuration().schemaHash, "h");
    // Compares pointers: the client must use the store it was given, not a copy.
    EXPECT_EQ(client.db(), db);
    EXPECT_FALSE(client.auth()->session.has_value());
    EXPECT_FALSE(client.identity()->bundle.has_value());
    EXPECT_EQ(client.miniPrograms()->manifestCount(), 0u);
    EXPECT_TRUE(client.sync()->pendingRequests().empty());
    // Creation announces nothing; only boot does.
    EXPECT_TRUE(client.sync()->fetchedSchemaHashes.empty());
}

TEST(LegacyZunoClient, BootConnectsThenAnnouncesTheConfiguredHash) {
    struct Case {
        std::optional<std::string> hash;
        std::vector<std::string> announced;
    };
    // An absent hash announces nothing, while an empty one is announced as an empty string, so the
    // two must not be folded together.
    for (const auto& c : {Case{"abc", {"abc"}}, Case{std::nullopt, {}}, Case{"", {""}}}) {
        LegacyZunoClient client({endpoint("https://chat.example.com"), c.hash}, nullptr, makeDB());
        runTask(client.boot());
        EXPECT_EQ(client.sync()->fetchedSchemaHashes, c.announced);
        runTask(client.boot());  // every boot announces again
        // With no hash configured the expected count is 2 * 0 = 0, so the same line serves all
        // three cases.
        EXPECT_EQ(client.sync()->fetchedSchemaHashes.size(), 2 * c.announced.size());
    }
}

TEST(LegacyZunoClient, BootPassesTheConnectErrorOnAndAnnouncesNothing) {
    // The false makes the transport unreachable from the start, so connecting is the step that
    // fails.
    auto down = std::make_shared<MockTransport>(TransportKind::tcp, false);
    LegacyZunoClient client({endpoint("https://chat.example.com"), "abc"}, down, makeDB());
    try {
        runTask(client.boot());
        ADD_FAILURE() << "boot succeeded over an unreachable transport";
    } catch (const TransportError& e) {
        EXPECT_EQ(e, TransportError::unavailable(TransportKind::tcp));
    }
    EXPECT_TRUE(client.sync()->fetchedSchemaHashes.empty());
}

TEST(BinlogClient, FramesRouteAndPayloadAsLengthPrefixedFields) {
    struct Case {
        const char* name;
        std::string route;
        Bytes payload;
        Bytes frame;
    };
    // A length of 200 no longer fits in the seven value bits of one varint byte. Its low seven
    // bits are 72, which with the continuation bit give 0xC8, and the remaining 1 goes into a
    // second byte.
    const std::string longRoute(200, 'r');
    // Lengths count bytes, so the two-character Chinese route is prefixed with 6. Empty fields
    // still write their zero length.
    const Case cases[] = {
        {"short", "conv", {1, 2, 3}, test::concat({{4}, bytesOf("conv"), {3, 1, 2, 3}})},
        {"empty", "", {}, {0, 0}},
        {"200-byte route", longRoute, {9}, test::concat({{0xC8, 0x01}, bytesOf(longRoute), {1, 9}})},
        {"utf-8 route", "会话", {}, test::concat({{6}, bytesOf("会话"), {0}})},
    };
    for (const auto& c : cases) {
        // The default transport echoes, and the first send connects it without a boot.
        LegacyZunoClient client({endpoint("https://chat.example.com"), std::nullopt}, nullptr, makeDB());
        EXPECT_EQ(runTask(client.binlog()->call({c.route, c.payload})), c.frame) << c.name;
    }
}

TEST(BinlogClient, ReturnsTheReplyAndPassesSendErrorsOn) {
    auto link = std::make_shared<MockTransport>(TransportKind::wss);
    BinlogClient client(link);
    // The mock echoes what it is sent, so the reply equals the request frame: length 2, "im",
    // length 1, and the payload byte 7.
    EXPECT_EQ(runTask(client.call({"im", {7}})), (Bytes{2, 'i', 'm', 1, 7}));
    EXPECT_EQ(runTask(link->sentPayloads()), (std::vector<Bytes>{{2, 'i', 'm', 1, 7}}));
    // The link has already carried one call, so this covers a transport that is lost after use and
    // not only one that was never up.
    runTask(link->setReachable(false));
    try {
        runTask(client.call({"im", {7}}));
        ADD_FAILURE() << "call succeeded over an unreachable transport";
    } catch (const TransportError& e) {
        EXPECT_EQ(e, TransportError::unavailable(TransportKind::wss));
    }
}

TEST(LegacyZunoClient, PushedMessageCreationsAndSchemaChangesReachTheSyncManager) {
    auto db = makeDB();
    LegacyZunoClient client({endpoint("https://chat.example.com"), std::nullopt}, nullptr, db);
    struct Case {
        const char* name;
        ServerPush push;
        std::int64_t objectID;
        std::optional<FTSRecord> indexed;  // what the text index holds for the object afterwards
    };
    Bytes withText = BinlogCodec::encodeString("hi there");
    withText.push_back(0x55);  // trailing field bytes do not matter
    // Only creations of type 20 are indexed. In the row with the cut text the prefix promises 5
    // bytes but 2 follow, and the message is still recorded, with empty text. An update of type 20
    // leaves the index alone.
    const Case cases[] = {
        {"message with text", ServerPush::create(CreateBlock{11, 20, {}, withText}), 11, FTSRecord{11, "hi there", false}},
        {"message without fields", ServerPush::create(CreateBlock{12, 20, {}, {}}), 12, FTSRecord{12, "", false}},
        {"text cut short", ServerPush::create(CreateBlock{13, 20, {}, {5, 'a', 'b'}}), 13, FTSRecord{13, "", false}},
        {"other type", ServerPush::create(CreateBlock{14, 21, {}, BinlogCodec::encodeString("x")}), 14, std::nullopt},
        {"update", ServerPush::update(UpdateBlock{15, 20, {}, BinlogCodec::encodeString("x"), {}}), 15, std::nullopt},
    };
    // The rows share one client and one store, so each uses its own object id. The index is read
    // straight after dispatch, which must therefore have finished its work on return.
    for (const auto& c : cases) {
        client.push()->dispatch(c.push);
        EXPECT_EQ(db->fts()->record(c.objectID), c.indexed) << c.name;
    }
    // Messages without readable text are recorded as well; the other type and the update are not.
    EXPECT_EQ(client.sync()->replayedMessageIDs, (std::set<std::int64_t>{11, 12, 13}));
    EXPECT_TRUE(client.sync()->fetchedSchemaHashes.empty());

    client.push()->dispatch(ServerPush::schemaChanged("s1"));
    EXPECT_EQ(client.sync()->fetchedSchemaHashes, (std::vector<std::string>{"s1"}));
}

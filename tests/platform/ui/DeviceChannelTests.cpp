/*
 * Drives the device channel from both ends: the tests ask as a caller in the app would, while a
 * scripted WebSocket client plays the page, reading requests and writing answers by hand. `ask`
 * starts a request on the main executor and leaves its end in a shared `Outcome`; `next`, `write`
 * and `upload` do the page's half, and `runUntil` waits for the outcome. The id in the page's
 * message ties an answer and an upload to their request. The last three tests need no page: they
 * check a channel with a hand-set clock, the answer decoder and the range parser against tables of
 * cases.
 */
#include <filesystem>
#include <fstream>

#include "platform/ui/DeviceChannel.hpp"
#include "platform/ui/WebDeviceChannel.hpp"
#include "platform/ui/wire/ByteRange.hpp"
#include "platform/ui/wire/DeviceAnswer.hpp"
#include "tests/platform/ui/WebHostFixture.hpp"

using namespace zuno::test::webhost;

namespace {

// The page writes "t" first; nlohmann would sort the keys, so answers are written by hand.
std::string answerOk(std::uint64_t id, const std::string& valueJson = {}) {
    std::string s = R"({"t":"res","id":)" + std::to_string(id) + R"(,"ok":true)";
    // The value is pasted in as raw JSON, so a string must bring its own quotes, as "\"picked\""
    // does below. Left empty, the key "v" is missing altogether rather than null.
    if (!valueJson.empty()) s += R"(,"v":)" + valueJson;
    return s + "}";
}
// Code and message go in unescaped, so neither may hold a quote or a backslash.
std::string answerError(std::uint64_t id, const std::string& code, const std::string& message) {
    return R"({"t":"res","id":)" + std::to_string(id) + R"(,"ok":false,"e":")" + code + R"(","m":")" + message + "\"}";
}

// How one request ended. Until `done` is set the other fields mean nothing; after that either
// `reply` is set, or it is empty and `code` says why.
struct Outcome {
    bool done = false;
    std::optional<DeviceReply> reply;
    std::string code, message;
};

// Starts a request on the main executor; the outcome fills in when it ends.
std::shared_ptr<Outcome> ask(DeviceRequest request) {
    // Shared with the completion handler, so the handler still has somewhere to write if the test
    // has let go of its own pointer.
    auto out = std::make_shared<Outcome>();
    asio::co_spawn(mainExecutor(), deviceChannel()->request(std::move(request)),
                   [out](std::exception_ptr e, DeviceReply r) {
                       out->done = true;
                       // On failure the reply passed along is only a default value, so it is kept
                       // only when there is no exception.
                       if (!e) {
                           out->reply = std::move(r);
                           return;
                       }
                       // An exception_ptr can be told apart only by throwing it again; catching it
                       // here also keeps it from leaving the handler and ending the executor's
                       // run.
                       try {
                           std::rethrow_exception(e);
                       } catch (const DeviceRequestFailed& f) {
                           out->code = f.code;
                           out->message = f.message;
                       } catch (...) {
                           // Marks an exception that is not a DeviceRequestFailed, so a test can
                           // tell a refused call from a failure of the device or page.
                           out->code = "other";
                       }
                   });
    return out;
}

// With `maxUpload` left at 0 the request takes no upload, and one sent under its id is answered
// with not found.
DeviceRequest named(std::string name, std::size_t maxUpload = 0) {
    DeviceRequest r;
    r.name = std::move(name);
    r.maxUploadBytes = maxUpload;
    return r;
}

// The socket is a member, so the connection lasts for the whole test; the helpers take a socket by
// reference so that a test can open a second page beside it.
struct DeviceChannelTest : Fixture {
    WebSocket page{mainExecutor()};

    // Connects the scripted page and takes its first full render.
    void open(WebSocket& ws) {
        client([&]() -> Task<void> {
            auto ec = co_await connect(ws, base() + "ws", hostHeader(), ownOrigin());
            EXPECT_FALSE(ec);
            // The first render has to be read here, or the first `next` would return it in place
            // of the request.
            auto full = co_await readJson(ws);
            EXPECT_EQ(full["t"], "full");
        });
        // The connection is confirmed on the host's side too, because a request made while no page
        // is connected ends as "unavailable".
        ASSERT_TRUE(runUntil([&] { return web->connectedClients() > 0; }, 5s));
    }
    // Takes one message, in the order the host sent them, so a test has to read every message it
    // expects, even one whose content it ignores.
    nlohmann::json next(WebSocket& ws) {
        nlohmann::json m;
        client([&]() -> Task<void> { m = co_await readJson(ws); });
        return m;
    }
    void write(WebSocket& ws, const std::string& text) {
        client([&]() -> Task<void> {
            ws.text(true);
            // The buffer only points at `text`, which must therefore stay alive until the write
            // has completed.
            co_await ws.async_write(asio::buffer(text), asio::use_awaitable);
        });
    }
    // Uploads travel over HTTP and answers over the WebSocket, so a test that wants the bytes in
    // the reply must finish the upload before it writes the answer.
    http::response<http::string_body> upload(const std::string& target, const std::string& origin, const std::string& body) {
        http::response<http::string_body> res;
        client([&]() -> Task<void> { res = co_await post(target, origin, body); });
        return res;
    }
};

TEST_F(DeviceChannelTest, ARequestRunsOnThePageAndItsAnswerAndUploadComeBack) {
    open(page);
    // The allowance of 65536 bytes reaches the page as "up" and leaves room for the 40005 bytes
    // sent below.
    DeviceRequest r = named("camera.frame", 64 * 1024);
    r.args = nlohmann::json::parse(R"({"facing":"back","n":[1,2]})");
    auto out = ask(r);
    auto m = next(page);
    EXPECT_EQ(m["t"], "req");
    EXPECT_EQ(m["name"], "camera.frame");
    EXPECT_EQ(m["args"], r.args);
    EXPECT_EQ(m["up"], 64 * 1024);
    const auto id = m["id"].get<std::uint64_t>();
    ASSERT_GT(id, 0u);

    // Bigger than any other request the host reads.
    const std::string bytes = std::string("\x00\x01\xff\x7f\x80", 5) + std::string(40000, 'z');
    EXPECT_EQ(upload(base() + "upload/" + std::to_string(id), ownOrigin(), bytes).result(), http::status::no_content);
    EXPECT_FALSE(out->done) << "the upload alone does not answer";
    // The answer ends the request: its "v" and the bytes uploaded earlier under the same id come
    // back in one reply.
    write(page, answerOk(id, R"({"width":2,"height":1})"));
    ASSERT_TRUE(runUntil([&] { return out->done; }, 5s));
    ASSERT_TRUE(out->reply) << out->code;
    EXPECT_EQ(out->reply->result["width"], 2);
    ASSERT_TRUE(out->reply->bytes);
    // The body starts with a zero byte and holds 0xff, so equality shows that it was carried as
    // binary, by length and not up to a terminator.
    EXPECT_EQ(std::string(out->reply->bytes->begin(), out->reply->bytes->end()), bytes);

    // Without a result or bytes.
    auto plain = ask(named("haptics.play"));
    auto id2 = next(page)["id"].get<std::uint64_t>();
    EXPECT_GT(id2, id);
    write(page, answerOk(id2));
    ASSERT_TRUE(runUntil([&] { return plain->done; }, 5s));
    ASSERT_TRUE(plain->reply) << plain->code;
    // A missing "v" reads as JSON null, and a missing upload leaves `bytes` unset rather than
    // empty.
    EXPECT_TRUE(plain->reply->result.is_null());
    EXPECT_FALSE(plain->reply->bytes);
}

TEST_F(DeviceChannelTest, UploadsAreTakenOnlyFromTheOwnPageForARequestWaitingForThem) {
    open(page);
    // Allows 8 bytes, so the 9-byte body below is one too many and "12345678" just fits.
    auto withUpload = ask(named("photos.pick", 8));
    auto a = std::to_string(next(page)["id"].get<std::uint64_t>());
    auto withoutUpload = ask(named("location.get"));
    auto b = std::to_string(next(page)["id"].get<std::uint64_t>());

    struct Case {
        std::string target, origin, body;
        http::status status;
    };
    // The order matters, as the cases share one waiting request. The refused ones come first and
    // must leave it able to take its upload; the ninth is accepted and uses up the allowance, so
    // the same target then gives not found. A foreign origin or a path without the base is
    // forbidden, while a missing origin gives not found.
    const std::vector<Case> cases = {
        {base() + "upload/" + a, ownOrigin(), std::string(9, 'x'), http::status::payload_too_large},
        {base() + "upload/" + a, "", "12345678", http::status::not_found},
        {base() + "upload/" + a, "https://evil.example", "12345678", http::status::forbidden},
        {"/upload/" + a, ownOrigin(), "12345678", http::status::forbidden},
        {base() + "upload/" + b, ownOrigin(), "1", http::status::not_found},
        {base() + "upload/999", ownOrigin(), "1", http::status::not_found},
        {base() + "upload/" + a + "x", ownOrigin(), "1", http::status::not_found},
        {base() + "upload/", ownOrigin(), "1", http::status::not_found},
        {base() + "upload/" + a, ownOrigin(), "12345678", http::status::no_content},
        // One upload per answer.
        {base() + "upload/" + a, ownOrigin(), "87654321", http::status::not_found},
    };
    for (auto& c : cases)
        EXPECT_EQ(upload(c.target, c.origin, c.body).result(), c.status) << c.target << " origin " << c.origin;

    write(page, answerOk(std::stoull(a)));
    write(page, answerOk(std::stoull(b)));
    ASSERT_TRUE(runUntil([&] { return withUpload->done && withoutUpload->done; }, 5s));
    ASSERT_TRUE(withUpload->reply && withUpload->reply->bytes);
    // These are the bytes of the accepted upload; the "87654321" sent after it did not replace
    // them.
    EXPECT_EQ(std::string(withUpload->reply->bytes->begin(), withUpload->reply->bytes->end()), "12345678");
    ASSERT_TRUE(withoutUpload->reply);
    EXPECT_FALSE(withoutUpload->reply->bytes);
    EXPECT_EQ(web->connectedClients(), 1u) << "refused uploads leave the page connected";
}

TEST_F(DeviceChannelTest, FailuresReachTheCallerAsCodes) {
    // No page has been opened yet, so the request ends without anyone being asked.
    auto noPage = ask(named("camera.frame"));
    ASSERT_TRUE(runUntil([&] { return noPage->done; }, 5s));
    EXPECT_EQ(noPage->code, "unavailable");

    open(page);
    auto denied = ask(named("camera.frame"));
    auto id = next(page)["id"].get<std::uint64_t>();
    // A malformed answer changes nothing; the request still waits for a real one.
    const auto refusedBefore = web->refusedMessages();
    write(page, R"({"t":"res","id":)" + std::to_string(id) + R"(,"ok":false,"e":"bad code!"})");
    // The count going up shows that the host has read the message. Without this wait, the next
    // check could pass merely because nothing had arrived yet.
    ASSERT_TRUE(runUntil([&] { return web->refusedMessages() > refusedBefore; }, 5s));
    EXPECT_FALSE(denied->done);
    write(page, answerError(id, "NotAllowedError", "Permission denied"));
    ASSERT_TRUE(runUntil([&] { return denied->done; }, 5s));
    EXPECT_EQ(denied->code, "NotAllowedError");
    EXPECT_EQ(denied->message, "Permission denied");

    // A request goes to the page opened last; only that one may answer it.
    WebSocket second{mainExecutor()};
    open(second);
    auto picked = ask(named("files.pick"));
    auto pid = next(second)["id"].get<std::uint64_t>();
    // The id is right but the socket is wrong; if this answer counted, the result would be its
    // string instead of "picked".
    write(page, answerOk(pid, "\"from the other page\""));
    write(second, answerOk(pid, "\"picked\""));
    ASSERT_TRUE(runUntil([&] { return picked->done; }, 5s));
    ASSERT_TRUE(picked->reply) << picked->code;
    EXPECT_EQ(picked->reply->result, "picked");

    // Unanswered in time: the caller hears so and the page is told to stop.
    DeviceRequest slow = named("location.get");
    slow.timeout = 30ms;
    auto late = ask(slow);
    // Reading the request here also clears the way for the next read, which must return the cancel
    // message.
    auto lid = next(second)["id"].get<std::uint64_t>();
    ASSERT_TRUE(runUntil([&] { return late->done; }, 5s));
    EXPECT_EQ(late->code, "timeout");
    auto cancel = next(second);
    EXPECT_EQ(cancel["t"], "cancel");
    EXPECT_EQ(cancel["id"], lid);

    // The page that was asked goes away.
    auto orphan = ask(named("microphone.record"));
    (void)next(second);
    // The request was already delivered, so this is a page lost midway. The first page was never
    // closed, yet the request ends rather than moving over to it.
    client([&]() -> Task<void> { co_await second.async_close(websocket::close_code::normal, asio::use_awaitable); });
    ASSERT_TRUE(runUntil([&] { return orphan->done; }, 5s));
    EXPECT_EQ(orphan->code, "unavailable");

    // Requests the host cannot send are the caller's mistake.
    auto badName = ask(named("no spaces"));
    // One byte above the limit in the host's default options.
    auto tooBig = ask(named("camera.frame", WebHost::Options{}.maxUploadBytes + 1));
    ASSERT_TRUE(runUntil([&] { return badName->done && tooBig->done; }, 5s));
    // Not a DeviceRequestFailed, so a caller that handles device failures will not mistake a bad
    // request for one.
    EXPECT_EQ(badName->code, "other");
    EXPECT_EQ(tooBig->code, "other");
}

TEST_F(DeviceChannelTest, MediaAreServedUnderTheSecretWhileTheirHandleLives) {
    // Ten bytes whose digits equal their offsets, so the body of a part shows which range was
    // served.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
    auto media = deviceChannel()->serveBytes(bytes, "image/png");
    ASSERT_TRUE(media);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // check.
    ASSERT_EQ(media.url().rfind(web->url() + "media/", 0), 0u) << media.url();

    auto whole = fetch(media.url());
    EXPECT_EQ(whole.result(), http::status::ok);
    EXPECT_EQ(whole.body(), "0123456789");
    EXPECT_EQ(whole[http::field::content_type], "image/png");
    EXPECT_EQ(whole[http::field::accept_ranges], "bytes");

    struct Case {
        std::string range;
        http::status status;
        std::string body, contentRange;
    };
    // Both ends are inclusive and the last is cut to the final byte: 8-99 of ten bytes gives 8-9,
    // and -3 starts at 10 - 3 = 7. A start at 10 lies past the end, so only the size is reported.
    // Several ranges at once are answered with the whole body.
    const std::vector<Case> cases = {
        {"bytes=2-4", http::status::partial_content, "234", "bytes 2-4/10"},
        {"bytes=7-", http::status::partial_content, "789", "bytes 7-9/10"},
        {"bytes=-3", http::status::partial_content, "789", "bytes 7-9/10"},
        {"bytes=8-99", http::status::partial_content, "89", "bytes 8-9/10"},
        {"bytes=10-", http::status::range_not_satisfiable, "", "bytes */10"},
        {"bytes=1-2,4-5", http::status::ok, "0123456789", ""},
    };
    for (auto& c : cases) {
        auto res = fetch(media.url(), c.range);
        EXPECT_EQ(res.result(), c.status) << c.range;
        if (c.status != http::status::range_not_satisfiable) {
            EXPECT_EQ(res.body(), c.body) << c.range;
        }
        // A header that is absent reads as an empty string, which is what the case with the whole
        // body expects.
        EXPECT_EQ(res[http::field::content_range], c.contentRange) << c.range;
    }

    // The id is the last path segment. The right id without the page's own path is forbidden,
    // while the right path with an id of the same length that names nothing is not found.
    auto id = media.url().substr(media.url().rfind('/') + 1);
    EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(port) + "/media/" + id).result(), http::status::forbidden);
    EXPECT_EQ(fetch(web->url() + "media/" + std::string(id.size(), '0')).result(), http::status::not_found);

    // A file is read when asked for; its path never shows.
    auto dir = std::filesystem::temp_directory_path() / ("zuno-media-" + WebAccess::newSecret().substr(0, 12));
    std::filesystem::create_directories(dir);
    auto path = dir / "clip.mp4";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the file is served.
    std::ofstream(path, std::ios::binary) << "file-bytes";
    auto fileMedia = deviceChannel()->serveFile(path, "video/mp4");
    EXPECT_EQ(fileMedia.url().find("clip"), std::string::npos);
    EXPECT_EQ(fetch(fileMedia.url()).body(), "file-bytes");
    // Offset 5 skips "file-" and leaves "bytes".
    EXPECT_EQ(fetch(fileMedia.url(), "bytes=5-").body(), "bytes");
    // The handle is still held here, so the not found that follows comes from the missing file and
    // not from a released address.
    std::filesystem::remove_all(dir);
    EXPECT_EQ(fetch(fileMedia.url()).result(), http::status::not_found) << "a file gone is not found";
    // A missing file is refused when it is offered, not at the first fetch.
    EXPECT_THROW(deviceChannel()->serveFile(dir / "missing", "video/mp4"), std::runtime_error);
    // A line break in the content type would start a header of its own in the response, so the
    // call throws instead of giving out an address.
    EXPECT_THROW(deviceChannel()->serveBytes(bytes, "text/html\r\nSet-Cookie: a=b"), std::invalid_argument);

    // Copied first, because the address has to be tried after the handle has given it up.
    const auto url = media.url();
    media.reset();
    EXPECT_EQ(fetch(url).result(), http::status::not_found);
    {
        auto moved = deviceChannel()->serveBytes(bytes, "image/png");
        auto kept = std::move(moved);
        EXPECT_EQ(fetch(kept.url()).result(), http::status::ok) << "moving a handle keeps its media";
    }
}

TEST_F(DeviceChannelTest, FeatureScriptsRunInThePageAfterTheRegistry) {
    addPageScript("test.feature", "zuno.device.register('test.echo', (args) => args);");
    // Same script name as above but a different registered function, so the served text shows
    // which of the two was kept.
    addPageScript("test.feature", "zuno.device.register('test.echo2', (args) => args);");
    http::response<http::string_body> js;
    client([&]() -> Task<void> { js = co_await get(base() + "app.js", hostHeader()); });
    const auto& body = js.body();
    auto registry = body.find("window.zuno =");
    auto feature = body.find("test.echo2");
    ASSERT_NE(registry, std::string::npos);
    ASSERT_NE(feature, std::string::npos);
    // Feature scripts call `zuno.device.register` as they load, so the registry must be defined
    // earlier in the text.
    EXPECT_LT(registry, feature);
    // The closing quote is part of the search; without it the text would also match inside
    // 'test.echo2'.
    EXPECT_EQ(body.find("'test.echo'"), std::string::npos) << "a script added again under its name replaces the first";
    EXPECT_NE(js["Content-Security-Policy"].find("connect-src 'self'"), std::string::npos) << "uploads need it";
}

TEST_F(DeviceChannelTest, AStoppedHostTakesBackItsChannelAndEndsWhatWaits) {
    open(page);
    auto waiting = ask(named("camera.frame"));
    (void)next(page);
    auto channel = deviceChannel();
    web->stop();
    EXPECT_FALSE(deviceChannel());
    // The waiting request learns of the stop through the executor, so that must still run after
    // the host has stopped.
    ASSERT_TRUE(runUntil([&] { return waiting->done; }, 5s));
    EXPECT_EQ(waiting->code, "unavailable");
}

TEST(WebDeviceChannelMedia, AReleasedAddressAnswersForItsGraceThenIsGone) {
    using namespace std::chrono_literals;
    // Time is moved by hand from here, so even a lapse of 24 hours takes no waiting.
    const auto start = std::chrono::steady_clock::time_point{} + 1h;
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
    struct Case {
        std::chrono::milliseconds grace, later;
        bool answers;
    };
    // The end of the grace is exclusive: with 10 s, an address still answers at 9999 ms and is
    // gone at 10 s. A grace of zero ends it at the moment of release.
    const std::vector<Case> cases = {
        {0ms, 0ms, false},
        {10s, 0ms, true},
        {10s, 9999ms, true},
        {10s, 10s, false},
    };
    for (const auto& c : cases) {
        // The channel's clock reads this variable by reference, so it is declared first and
        // outlives the channel.
        auto now = start;
        auto channel = std::make_shared<zuno::ui::WebDeviceChannel>(
            "http://127.0.0.1:1/s/", [](std::uint64_t, std::string) { return true; }, 0, c.grace, [&now] { return now; });
        auto held = channel->serveBytes(bytes, "image/png");
        // Serving the same bytes again gives a second address with its own id, so one can be
        // released while the other stays.
        auto released = channel->serveBytes(bytes, "image/png");
        const auto idOf = [](const zuno::ui::ServedMedia& m) { return m.url().substr(m.url().rfind('/') + 1); };
        // Both ids are read before the release, while the handles still have their addresses.
        const auto heldId = idOf(held), releasedId = idOf(released);
        released.reset();
        now += c.later;
        EXPECT_EQ(channel->media(releasedId) != nullptr, c.answers) << c.grace.count() << " ms grace, " << c.later.count() << " ms later";
        // A day is longer than the graces in the table, so the released entry is over in every
        // case and only the held one is left to count.
        now += 24h;
        EXPECT_NE(channel->media(heldId), nullptr) << "an address still held never lapses";
        EXPECT_EQ(channel->servedMedia(), 1u) << "a grace over lets the media go";
    }
}

// An answer needs "t" equal to "res", a positive whole "id" and a boolean "ok". Success may carry
// "v" but no "e"; failure needs a non-empty "e" without spaces, may add a string "m", and may not
// carry "v". Unknown keys and cut-off JSON are refused too.
TEST(DeviceAnswerRules, OnlyWhatThePageSendsDecodes) {
    struct Case {
        const char* text;
        bool decodes;
    } cases[] = {
        {R"({"t":"res","id":3,"ok":true,"v":{"a":[1,"x",null]}})", true},
        {R"({"t":"res","id":3,"ok":true})", true},
        {R"({"t":"res","id":3,"ok":false,"e":"denied","m":"no"})", true},
        {R"({"t":"res","id":3,"ok":false,"e":"denied"})", true},
        {R"({"t":"res","id":0,"ok":true})", false},
        {R"({"t":"res","id":-1,"ok":true})", false},
        {R"({"t":"res","id":1.5,"ok":true})", false},
        {R"({"t":"res","id":"3","ok":true})", false},
        {R"({"t":"res","ok":true})", false},
        {R"({"t":"res","id":3})", false},
        {R"({"t":"tap","id":3,"ok":true})", false},
        {R"({"t":"res","id":3,"ok":true,"e":"x"})", false},
        {R"({"t":"res","id":3,"ok":false,"v":1,"e":"x"})", false},
        {R"({"t":"res","id":3,"ok":false})", false},
        {R"({"t":"res","id":3,"ok":false,"e":""})", false},
        {R"({"t":"res","id":3,"ok":false,"e":"a b"})", false},
        {R"({"t":"res","id":3,"ok":false,"e":"x","m":7})", false},
        {R"({"t":"res","id":3,"ok":true,"extra":1})", false},
        {R"({"t":"res","id":3,"ok":"yes"})", false},
        {R"([1,2])", false},
        {R"({"t":"res","id":3,"ok":true)", false},
        {"", false},
    };
    for (auto& c : cases) EXPECT_EQ(decodeDeviceAnswer(c.text).has_value(), c.decodes) << c.text;

    // Forty nested arrays are valid JSON, so it is the depth that gets this refused.
    std::string deep = R"({"t":"res","id":3,"ok":true,"v":)" + std::string(40, '[') + std::string(40, ']') + "}";
    EXPECT_FALSE(decodeDeviceAnswer(deep));
    DeviceAnswerLimits small;
    // The text below is 28 bytes long and decodes in the table above under the default limits, so
    // here only its size refuses it.
    small.maxBytes = 20;
    EXPECT_FALSE(decodeDeviceAnswer(R"({"t":"res","id":3,"ok":true})", small));
    // Differs from an accepted failure only in its message of 301 characters.
    std::string longMessage = R"({"t":"res","id":3,"ok":false,"e":"x","m":")" + std::string(301, 'm') + "\"}";
    EXPECT_FALSE(decodeDeviceAnswer(longMessage));
}

// The cap shortens a part from its end: 2-9 with a cap of 4 becomes 2-5. A suffix counts back from
// the total, so -4 of 10 gives 6-9, and -40 is cut to 0-9. A readable range that covers no byte is
// unsatisfiable; a reversed, malformed, multiple or overflowing one counts as no range, which
// yields the whole. An end equal to the largest 64-bit number also yields the whole instead of
// being cut to the last byte.
TEST(ByteRangeRules, PartsAreWithinTheResourceAndTheCap) {
    struct Case {
        const char* header;
        std::uint64_t total, cap;
        RangeAsk ask;
        ByteRange range;
    } cases[] = {
        {"", 10, 100, RangeAsk::whole, {}},
        {"bytes=0-0", 10, 100, RangeAsk::part, {0, 0}},
        {"bytes=0-", 10, 4, RangeAsk::part, {0, 3}},
        {"bytes=2-9", 10, 4, RangeAsk::part, {2, 5}},
        {"bytes=-4", 10, 100, RangeAsk::part, {6, 9}},
        {"bytes=-40", 10, 100, RangeAsk::part, {0, 9}},
        {"bytes=-0", 10, 100, RangeAsk::unsatisfiable, {}},
        {"bytes=0-", 0, 100, RangeAsk::unsatisfiable, {}},
        {"bytes=10-", 10, 100, RangeAsk::unsatisfiable, {}},
        {"bytes=5-3", 10, 100, RangeAsk::whole, {}},
        {"bytes=a-3", 10, 100, RangeAsk::whole, {}},
        {"bytes=1-2,5-6", 10, 100, RangeAsk::whole, {}},
        {"items=1-2", 10, 100, RangeAsk::whole, {}},
        {"bytes=99999999999999999999-", 10, 100, RangeAsk::whole, {}},
        {"bytes=0-18446744073709551615", 10, 100, RangeAsk::whole, {}},
    };
    for (auto& c : cases) {
        auto r = parseByteRange(c.header, c.total, c.cap);
        EXPECT_EQ(r.ask, c.ask) << c.header;
        // The range has a meaning only for a part, so the other outcomes are judged by `ask`
        // alone.
        if (c.ask == RangeAsk::part) {
            EXPECT_EQ(r.range, c.range) << c.header;
        }
    }
}

} // namespace

/*
 * Checks how pictures in a view reach a web page: under which address, with which content type,
 * and for how long. The fixture tests change the fields of one PictureScreen, let the host render
 * again, read the picture's address out of the page's HTML and fetch it over HTTP or wait for the
 * WebSocket patch. An address has to be read before the change that should keep or drop it, as the
 * checks compare old with new. The last two tests need no web host: one renders a page directly,
 * the other passes byte strings to the type detection.
 */
#include <filesystem>
#include <fstream>

#include "platform/ui/HtmlRenderer.hpp"
#include "platform/ui/ServedImage.hpp"
#include "tests/platform/ui/WebHostFixture.hpp"

using namespace zuno::test::webhost;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The eight signature bytes and the start of the first chunk (length 13, type IHDR), 16 bytes in
// all. That is enough to be recognised as PNG, though not a picture that could be decoded.
const Bytes kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};

// Each call allocates a new buffer, so two calls with equal bytes give different pointers; the
// tests rely on that to tell buffer identity from content.
std::shared_ptr<const Bytes> shared(Bytes b) { return std::make_shared<const Bytes>(std::move(b)); }

// Pictures from bytes (twice the same buffer, and bytes that are no picture) and from a file.
struct PictureScreen : Component {
    std::shared_ptr<const Bytes> picture = shared(kPng);
    std::shared_ptr<const Bytes> notPicture = shared(Bytes{'<', 's', 'v', 'g', '>'});
    std::string file;
    State<bool> shown{true};
    // The picture and file fields are plain members, not State, so a test that assigns one also
    // writes this counter to get a new render.
    State<int> redraws{0};
    View body() override {
        if (!*shown) return Text("none");
        return VStack({ImageFromBytes(picture).accessibilityIdentifier("Bytes"),
                       ImageFromBytes(picture).accessibilityIdentifier("SameBytes"),
                       ImageFromBytes(notPicture).accessibilityIdentifier("NotPicture"),
                       // A code's picture names its payload for the headless driver; the page draws the picture.
                       ImageFromBytes(picture).mod(Mod("qr", {{"payload", "zunora://user/7"}})).accessibilityIdentifier("Code"),
                       ImageFromFile(file).resizable().accessibilityIdentifier("File"),
                       Text("redraw " + std::to_string(*redraws))});
    }
};

struct ServedPictureTest : FixtureOf<PictureScreen> {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zuno-picture-" + WebAccess::newSecret().substr(0, 12));
    ServedPictureTest() {
        std::filesystem::create_directories(dir);
        screen->file = (dir / "secret-name.jpg").string();
        // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
        // before the redraw below shows the file.
        std::ofstream(screen->file, std::ios::binary) << "\xFF\xD8\xFF\xE0jpeg-bytes";
        redraw();
    }
    ~ServedPictureTest() override { std::filesystem::remove_all(dir); }
    void redraw() {
        // The new count changes the last Text too. A failed assertion below leaves only this
        // method, and the calling test goes on.
        screen->redraws = *screen->redraws + 1;
        ASSERT_TRUE(runUntil([&] { return !host->isDirty(); }, 5s));
    }
    // The address the page shows an element's picture from; empty when it shows none.
    std::string src(const std::string& testId) {
        auto page = web->page();
        auto at = page.find("data-testid=\"" + testId + "\"");
        // "?" means that no element has this id, which keeps a mistyped id from passing as an
        // element without a picture.
        if (at == std::string::npos) return "?";
        auto tagStart = page.rfind('<', at), tagEnd = page.find('>', at);
        auto tag = page.substr(tagStart, tagEnd - tagStart);
        auto s = tag.find("src=\"");
        if (s == std::string::npos) return {};
        // The prefix src=" is 5 characters long: found at 4, with the closing quote at 20, it
        // gives the 11 characters from 9 to 19.
        return tag.substr(s + 5, tag.find('"', s + 5) - s - 5);
    }
};

TEST_F(ServedPictureTest, PicturesAreServedByAddressWhileShownNeverByPath) {
    const auto bytesURL = src("Bytes"), fileURL = src("File");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(bytesURL.rfind(web->url() + "media/", 0), 0u) << web->page();
    ASSERT_EQ(fileURL.rfind(web->url() + "media/", 0), 0u);
    EXPECT_EQ(src("SameBytes"), bytesURL) << "the same bytes share an address";
    EXPECT_EQ(src("NotPicture"), "") << "bytes that are no picture stay a placeholder";
    EXPECT_EQ(src("Code"), bytesURL) << "a code's picture is drawn, not its placeholder";
    EXPECT_EQ(web->page().find("secret-name"), std::string::npos) << "a path never reaches the page";
    EXPECT_EQ(web->page().find(dir.filename().string()), std::string::npos);

    struct Case {
        std::string url, contentType, body;
    };
    // The PNG body is built from iterators because it holds zero bytes, at which a C string would
    // end.
    for (const auto& c : {Case{bytesURL, "image/png", std::string(kPng.begin(), kPng.end())},
                          Case{fileURL, "image/jpeg", "\xFF\xD8\xFF\xE0jpeg-bytes"}}) {
        auto res = fetch(c.url);
        EXPECT_EQ(res.result(), http::status::ok) << c.url;
        EXPECT_EQ(res[http::field::content_type], c.contentType);
        EXPECT_EQ(res.body(), c.body);
    }

    // Redraws keep the addresses: nothing is served anew while the picture stays on screen.
    redraw();
    EXPECT_EQ(src("Bytes"), bytesURL);
    EXPECT_EQ(src("File"), fileURL);
    screen->picture = shared(kPng);  // equal bytes in a new buffer are another picture
    redraw();
    EXPECT_EQ(src("File"), fileURL);
    EXPECT_NE(src("Bytes"), bytesURL);
    EXPECT_EQ(fetch(bytesURL).result(), http::status::not_found) << "the old buffer is no longer shown";
    EXPECT_EQ(fetch(src("Bytes")).result(), http::status::ok);

    // Gone from the screen, gone from the host.
    const auto lastBytesURL = src("Bytes");
    screen->shown = false;
    // The write to shown is rendered later, so the fetches wait until the page has the replacement
    // text.
    ASSERT_TRUE(runUntil([&] { return web->page().find(">none<") != std::string::npos; }, 5s));
    EXPECT_EQ(fetch(lastBytesURL).result(), http::status::not_found);
    EXPECT_EQ(fetch(fileURL).result(), http::status::not_found);
}

// A view that shows other bytes in the same place (a fetched photo after its blurred preview)
// sends the page the new picture's address: a page left with the old one shows the old picture,
// or none once that address is let go.
TEST_F(ServedPictureTest, AnotherPictureInTheSamePlaceReachesThePage) {
    const auto before = src("Bytes");
    client([&]() -> Task<void> {
        WebSocket ws(co_await asio::this_coro::executor);
        EXPECT_FALSE(co_await connect(ws, base() + "ws", hostHeader(), ownOrigin()));
        // The full page has to be read before the picture changes, so that the next message is the
        // patch.
        EXPECT_EQ((co_await readJson(ws))["t"], "full");
        Bytes other = kPng;
        // One more byte leaves the signature intact: 17 bytes, still recognised as PNG, but with
        // other content in another buffer.
        other.push_back(0);
        screen->picture = shared(std::move(other));
        screen->redraws = *screen->redraws + 1;
        auto patch = co_await readJson(ws);
        EXPECT_EQ(patch["t"], "patch");
        const auto after = src("Bytes");
        EXPECT_NE(after, before);
        EXPECT_NE(patch.dump().find(after), std::string::npos) << "the page is not told the new picture: " << patch.dump();
        co_await ws.async_close(websocket::close_code::normal, asio::use_awaitable);
    });
}

TEST(ServedPicture, WithoutAPageAPictureIsAPlaceholder) {
    // Precondition of the test: a channel left set by an earlier one would make the placeholder
    // checks below meaningless.
    ASSERT_EQ(deviceChannel(), nullptr);
    auto screen = std::make_shared<PictureScreen>();
    screen->file = "/nonexistent/picture.jpg";
    Host host(screen);
    auto page = HtmlRenderer().page(host);
    EXPECT_EQ(page.find("<img"), std::string::npos) << page;
    EXPECT_NE(page.find("img ph"), std::string::npos);
    EXPECT_EQ(page.find("picture.jpg"), std::string::npos);
}

// Literal bytes, zeros included.
template <std::size_t N>
std::string bin(const char (&s)[N]) {
    // N counts the terminating zero, so N - 1 keeps the embedded ones: the ftypheic literal has N
    // = 13 and gives 12 bytes.
    return std::string(s, N - 1);
}

TEST(ServedPicture, ContentTypeComesFromTheFirstBytes) {
    struct Case {
        std::string head;
        std::string_view type;
    };
    // An empty type means not recognised. The two RIFF rows differ only from byte 8 on, so the
    // container's name alone must not decide, and six of the eight PNG signature bytes are too
    // few. The ftypheic literal is split because \x18f would be read as one longer hex escape.
    const std::vector<Case> cases = {
        {"\xFF\xD8\xFF\xDB", "image/jpeg"},
        {"\x89PNG\r\n\x1A\n....", "image/png"},
        {"GIF89a..", "image/gif"},
        {"GIF87a..", "image/gif"},
        {bin("RIFF\x10\0\0\0WEBPVP8 "), "image/webp"},
        {bin("RIFF\x10\0\0\0WAVEfmt "), ""},
        {bin("\0\0\0\x18" "ftypheic"), ""},
        {"\x89PNG\r\n", ""},
        {"<svg onload=alert(1)>", ""},
        {"", ""},
    };
    for (auto& c : cases) {
        Bytes b(c.head.begin(), c.head.end());
        EXPECT_EQ(pictureContentType(b), c.type) << c.head;
    }
}

} // namespace

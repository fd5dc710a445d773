// Fills the chat between the development server's test users with one message of every kind the
// client sends itself: user B signs in through the seeding path and sends A a formatted text, a
// photo, an album of three, a voice clip, a video and a reply, through the real client, so A's
// app receives them as any message. Prints the conversation and one line per message and "seeded" at the end.
// Usage: zuno_seed_chat_media <server base address>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "app/App/AppEndpoints.hpp"
#include "app/App/ZunoSession.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "core/Network/Api/MediaSendRecords.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/media/Image.hpp"
#include "platform/media/PngEncoder.hpp"
#include "tests/support/GeneratedVideo.hpp"
#include "tests/browser/PrivateRootRun.hpp"
#include "tests/support/RunTask.hpp"

using namespace zuno;

namespace {

// A picture of two colours, so a page turn in the preview is visible.
using Rgb = std::array<std::uint8_t, 3>;

Bytes picture(int width, int height, Rgb a, Rgb b) {
    media::Image img;
    img.width = width;
    img.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto& c = (x / 40 + y / 40) % 2 ? a : b;
            img.rgba.insert(img.rgba.end(), {c[0], c[1], c[2], 255});
        }
    return *media::encodePng(img);
}

Task<void> seed(std::string base) {
    const auto authBase = AppEndpoints::authEndpoint(base);
    std::vector<std::string> users{std::string("zuno_test_A"), std::string("zuno_test_B")};
    auto tokens = co_await ZunoSession::fetchSeedTokens(authBase, std::move(users));
    const auto peer = ZunoSession::userID(tokens.at("zuno_test_A").access);
    if (!peer) throw std::runtime_error("no user id in A's token");

    auto session = std::make_shared<ZunoSession>(authBase, AppEndpoints::wssEndpoint(base));
    co_await session->wire(tokens.at("zuno_test_B"));
    auto client = session->zuno.get();
    const auto conversation = co_await client->createDirectConversation(*peer);
    auto said = [](const std::string& what, std::int64_t id) { std::printf("%s %lld\n", what.c_str(), static_cast<long long>(id)); };
    said("conversation", conversation);

    SendDraft greeting = SendDraft::make(conversation, std::string("**你好** 看看 www.zunora.cn 或拨 138 0013 8000 <b>不是粗体</b>"),
                                         std::nullopt, std::nullopt);
    auto text = co_await client->sendText(std::move(greeting));
    said("text", text.messageID);

    const Rgb white{255, 255, 255};
    PhotoUploadRequest first;
    first.conversationID = conversation;
    first.pickerSourceData = picture(480, 320, Rgb{230, 90, 40}, Rgb{250, 200, 60});
    first.mimeHint = "image/png";
    auto photo = co_await client->sendPhoto(std::move(first));
    said("photo", photo.messageID);
    PhotoUploadRequest tall;
    tall.conversationID = conversation;
    tall.mimeHint = "image/png";
    tall.pickerSourceData = picture(320, 480, Rgb{40, 120, 220}, Rgb{120, 200, 250});
    auto second = co_await client->sendPhoto(std::move(tall));
    said("photo", second.messageID);

    PhotoAlbumUploadRequest three;
    three.conversationID = conversation;
    for (const Rgb& c : {Rgb{200, 40, 40}, Rgb{40, 160, 60}, Rgb{60, 60, 200}}) three.imageDataList.push_back(picture(200, 200, c, white));
    auto album = co_await client->sendPhotoAlbum(std::move(three));
    said("album", album.messageID);

    const auto dir = paths::makeTempDirectory();
    test::GeneratedVideo voice;
    voice.frames = 0;
    voice.audio = true;
    test::writeGeneratedVideo(dir / "voice.m4a", voice);
    auto clip = co_await client->sendVoice(dir / "voice.m4a", 500, conversation);
    said("voice", clip.messageID);

    test::GeneratedVideo movie;
    movie.width = 160;
    movie.height = 120;
    movie.frames = 24;
    movie.audio = true;
    test::writeGeneratedVideo(dir / "movie.mp4", movie);
    VideoUploadRequest movieRequest;
    movieRequest.conversationID = conversation;
    movieRequest.videoURL = dir / "movie.mp4";
    auto video = co_await client->sendVideo(std::move(movieRequest));
    said("video", video.messageID);

    std::string answer = "回复上面那条";
    auto reply = co_await client->reply(text.messageID, conversation, std::move(answer));
    said("reply", reply.messageID);

    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    session->logout();
    std::printf("seeded\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zuno_seed_chat_media <server base address>\n");
        return 2;
    }
    // B's session keeps its files in a private root of its own, removed at the end.
    return test::runInPrivateRoot("zunora-seed", seed(argv[1]), "seeding failed");
}

/*
 * Picks the object that downloads and decrypts chat media for a conversation's client. A factory
 * installed for the whole process is asked first. Without one, a ZunoClient gets the core's
 * downloader, and another kind of client gets a fetcher whose every fetch throws a network error.
 */
#include "app/Conversation/Bubbles/ChatMediaFetcher.hpp"

#include "core/Messaging/ChunkedDownloader.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "core/Network/ZunoClient.hpp"

namespace zuno {

namespace {

class DownloaderFetcher final : public ChatMediaFetcher {
public:
    explicit DownloaderFetcher(std::weak_ptr<ZunoClient> client) : downloader_(std::move(client)) {}
    Task<Bytes> fetch(std::string objectRef, Bytes key) override {
        co_return co_await downloader_.fetch(std::move(objectRef), std::move(key));
    }

private:
    ChunkedDownloader downloader_;
};

// A client the downloader cannot use: every fetch fails as a vanished client would.
class NoDownloader final : public ChatMediaFetcher {
public:
    Task<Bytes> fetch(std::string, Bytes) override { throw ZunoError::network("client deallocated"); }
};

ChatMediaFetcherFactory& factory() {
    // Built on the first call, so a factory can be installed at any point of start-up, whatever
    // the order of static initialisation.
    static ChatMediaFetcherFactory f;
    return f;
}

} // namespace

std::shared_ptr<ChatMediaFetcher> makeChatMediaFetcher(const std::shared_ptr<ConversationServing>& client) {
    if (!client) return nullptr;
    // An installed factory's answer is returned as it is, even when it is null.
    if (factory()) return factory()(client);
    if (auto zuno = std::dynamic_pointer_cast<ZunoClient>(client)) return std::make_shared<DownloaderFetcher>(zuno);
    return std::make_shared<NoDownloader>();
}

void setChatMediaFetcherFactory(ChatMediaFetcherFactory f) { factory() = std::move(f); }

} // namespace zuno

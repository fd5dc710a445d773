#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/async/Asio.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

class ConversationServing;

// Fetches a stored chat medium and opens it under the content key its message carries.
class ChatMediaFetcher {
public:
    virtual ~ChatMediaFetcher() = default;
    // The plain media body; throws the download's or the decryption's error.
    virtual Task<Bytes> fetch(std::string objectRef, Bytes key) = 0;
};

using ChatMediaFetcherFactory = std::function<std::shared_ptr<ChatMediaFetcher>(const std::shared_ptr<ConversationServing>&)>;

// A new fetcher for the store's client: the core's downloader, holding the client weakly.
// None when there is no client.
std::shared_ptr<ChatMediaFetcher> makeChatMediaFetcher(const std::shared_ptr<ConversationServing>& client);

// Replaces how fetchers are made (tests script the server's answers); an empty one restores
// the core's downloader.
void setChatMediaFetcherFactory(ChatMediaFetcherFactory factory);

} // namespace zuno

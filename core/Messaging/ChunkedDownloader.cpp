#include "core/Messaging/ChunkedDownloader.hpp"

#include "core/Crypto/ChaChaBlobCrypto.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "core/Network/Api/MediaRecords.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/async/Background.hpp"

namespace zuno {

Task<Bytes> ChunkedDownloader::fetch(std::string objectRef, Bytes key) {
    const std::shared_ptr<ZunoClient> client = client_.lock();
    if (!client) throw ZunoError::network("client deallocated");

    // The whole object in one call; end flag and total are not needed: anything short of the
    // whole sealed body fails to authenticate below.
    MediaGetResult fetched = co_await client->mediaGet(std::move(objectRef), 0, 0);

    auto sealed = std::make_shared<const Bytes>(std::move(fetched.bytes));
    auto openKey = std::make_shared<const Bytes>(std::move(key));
    auto pending = runInBackground([sealed, openKey] { return ChaChaBlobCrypto::decrypt(*sealed, *openKey); });
    co_return co_await std::move(pending);
}

} // namespace zuno

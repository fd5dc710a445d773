#include "tests/support/dev/SeededIdentity.hpp"

#include <future>

#include <boost/asio/use_future.hpp>

#include "core/Crypto/E2ECrypto.hpp"

namespace zuno::dev {

std::vector<SeededIdentity> deriveSeededIdentities(const std::string& passphrase, const std::vector<std::int64_t>& userIDs) {
    // A context of its own: the caller may be a server thread or the program before its main loop.
    asio::io_context context;
    std::vector<std::future<Bytes>> seeds;
    for (auto id : userIDs) seeds.push_back(asio::co_spawn(context, E2ECrypto::deriveSeed(passphrase, id), asio::use_future));
    context.run();
    std::vector<SeededIdentity> out;
    for (std::size_t i = 0; i < userIDs.size(); ++i) {
        const auto seed = seeds[i].get();
        auto pair = E2ECrypto::deriveIdentityKeyPair(seed);
        out.push_back({userIDs[i], std::move(pair.priv), std::move(pair.pub), E2ECrypto::seedCheck(seed)});
    }
    return out;
}

} // namespace zuno::dev

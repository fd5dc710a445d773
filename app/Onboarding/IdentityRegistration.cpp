/*
 * Derives a key pair from a seed, offers the public half to the server and reports how that ended.
 * The private key goes to the keychain only after the server's seed check has been compared with
 * this seed's.
 */
#include "app/Onboarding/IdentityRegistration.hpp"

#include <chrono>

#include "app/App/ZunoSession.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "core/Crypto/E2ECrypto.hpp"

namespace zuno {

namespace {

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

Task<IdentityRegistration> registerIdentity(ZunoSession& session, std::int64_t userID, Bytes seed) {
    const auto pair = E2ECrypto::deriveIdentityKeyPair(seed);
    const auto seedCheck = E2ECrypto::seedCheck(seed);
    auto auth = session.auth();
    const auto published = co_await auth->initializeIdentityUnlessPublished(pair.pub, seedCheck);
    // An empty answer, or one whose time is not positive, takes this device's clock instead, so a
    // time of 0 is not recorded.
    const auto at = published && published->initializedAt > 0 ? published->initializedAt : nowSeconds();
    // An empty answer counts as this seed being accepted; a differing check means another
    // identity, and then the server's check is recorded.
    if (published && published->seedCheck != seedCheck) {
        session.recordIdentity(at, published->seedCheck);
        co_return IdentityRegistration::otherIdentity;
    }
    session.recordIdentity(at, seedCheck);
    // The seed check went to the keychain with the session's identity facts.
    if (!IdentityKeychain::savePrivateKey(pair.priv, userID)) co_return IdentityRegistration::keyNotStored;
    co_return IdentityRegistration::kept;
}

} // namespace zuno

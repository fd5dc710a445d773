/*
 * Answers both push requests on the calling thread, before the call returns, with a token kept in
 * the secret store.
 */
#include "platform/push/PushService.hpp"

#include "platform/crypto/SecureRandom.hpp"
#include "platform/keychain/SecretStore.hpp"

namespace zuno {

namespace {

class LocalPushService final : public PushService {
public:
    void requestAuthorization(std::function<void(bool)> answer) override { answer(true); }

    void registerForRemoteNotifications(std::function<void(const Bytes&)> deliver) override {
        auto store = SecretStore::standard();
        auto token = store.get("zunora.push", "deviceToken");
        // A missing token or one of another length is replaced, and stored before delivery so the
        // next launch finds the same one.
        if (!token || token->size() != 32) {
            token = crypto::randomBytes(32);
            store.set("zunora.push", "deviceToken", *token);
        }
        deliver(*token);
    }
};

} // namespace

std::shared_ptr<PushService> PushService::local() { return std::make_shared<LocalPushService>(); }

} // namespace zuno

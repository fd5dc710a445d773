#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/async/Asio.hpp"
#include "platform/foundation/Published.hpp"

namespace zuno {

class ZunoSession;

// The identity unlock of a device that lacks the account's identity key: the passphrase is
// turned into the seed again, checked against the known seed check, and on a match the key and
// the check are stored on this device. Never talks to the server. Main executor only.
class UnlockIdentityModel : public ObservableObject, public std::enable_shared_from_this<UnlockIdentityModel> {
public:
    UnlockIdentityModel() = default;

    Published<std::string> passphrase{this};
    Published<bool> isUnlocking{this, false};
    // The code of the last failed attempt (not a display text).
    Published<std::optional<std::string>> errorMessage{this};
    Published<bool> unlockSucceeded{this, false};

    // Never throws; its outcome is in the published fields.
    Task<void> unlock(std::shared_ptr<ZunoSession> session);
};

} // namespace zuno

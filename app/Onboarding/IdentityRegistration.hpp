#pragma once
#include <cstdint>

#include "platform/async/Asio.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

class ZunoSession;

// How registering the identity a passphrase gives ended.
enum class IdentityRegistration {
    kept,           // the server has this identity (now, or from a try whose answer was lost); its key is on this device
    keyNotStored,   // the server has this identity, but the device did not store its private key
    otherIdentity,  // the account already has another identity: it is to be unlocked, never replaced
};

// Registers the identity derived from `seed` for the user and keeps its private key and seed
// check on this device only once the server has it. The identity time and seed check the server
// keeps go to the session either way. Failures of the server call throw.
Task<IdentityRegistration> registerIdentity(ZunoSession& session, std::int64_t userID, Bytes seed);

} // namespace zuno

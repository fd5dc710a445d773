#pragma once
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// What tells one sealed message body from another: every seal draws a fresh random nonce, so the
// same sealed bytes met twice in one conversation are one message the server handed out twice.
// A plaintext body has no such mark: two equal plaintexts may well be two messages.
struct MessageSeal {
    MessageSeal() = delete;

    // The SHA-256 of the whole sealed box (nonce, ciphertext and tag), the nonce kept apart in
    // front of the body when the message carries one.
    static Bytes of(ByteView nonce, ByteView body);
};

} // namespace zuno

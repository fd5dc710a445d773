#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Rules that turn stored message fields into text. Stateless; never instantiated.
class MessageDisplayText {
public:
    MessageDisplayText() = delete;

    // The plaintext kept beside a stored message for search: only an unsealed text message
    // (type 1, empty nonce) whose payload is valid UTF-8 and reads as human text.
    static std::optional<std::string> storageDecodedText(ByteView payload, std::int32_t msgType, ByteView nonce);

    // The text trimmed of white space when it reads as human text rather than the leftovers of
    // ciphertext decoded as text; absent otherwise.
    static std::optional<std::string> readablePlaintext(const std::optional<std::string>& text);
};

} // namespace zuno

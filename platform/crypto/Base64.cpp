/*
 * Converts between bytes and Base64 with OpenSSL's block functions, in pieces whose length fits an
 * int. Decoding checks length and alphabet first, because OpenSSL alone tolerates surrounding
 * white space. The URL forms only swap two characters and drop or restore padding around the
 * standard forms.
 */
#include "platform/crypto/Base64.hpp"

#include <openssl/evp.h>

namespace zuno::crypto {

namespace {
bool isAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}
} // namespace

std::string base64Encode(ByteView data) {
    // Rounds up to whole groups: 5 bytes give 8 characters. OpenSSL also writes a NUL after each
    // piece, which the next piece overwrites or which lands on the string's own terminator.
    std::string out(4 * ((data.size() + 2) / 3), '\0');
    std::size_t pos = 0;
    // EVP_EncodeBlock takes an int length: encode in whole 3-byte groups.
    constexpr std::size_t piece = 3 * (1 << 20);
    for (std::size_t off = 0; off < data.size(); off += piece) {
        std::size_t n = std::min(piece, data.size() - off);
        int w = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + pos), data.data() + off, static_cast<int>(n));
        pos += static_cast<std::size_t>(w);
    }
    out.resize(pos);
    return out;
}

std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t pad = 0;
    // "Zg==" has pad 2 and decodes to 3 - 2 = 1 byte. An '=' anywhere earlier fails the alphabet
    // check.
    if (!text.empty() && text.back() == '=') pad = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
    for (std::size_t i = 0; i < text.size() - pad; ++i)
        if (!isAlphabet(text[i])) return std::nullopt;

    Bytes out(text.size() / 4 * 3);
    std::size_t pos = 0;
    constexpr std::size_t piece = 4 * (1 << 20);
    for (std::size_t off = 0; off < text.size(); off += piece) {
        std::size_t n = std::min(piece, text.size() - off);
        int w = EVP_DecodeBlock(out.data() + pos, reinterpret_cast<const unsigned char*>(text.data() + off),
                                static_cast<int>(n));
        if (w < 0) return std::nullopt;
        pos += static_cast<std::size_t>(w);
    }
    // EVP_DecodeBlock counts padding as zero bytes.
    out.resize(pos - pad);
    return out;
}

std::string base64URLEncode(ByteView data) {
    auto text = base64Encode(data);
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (auto& c : text) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    return text;
}

std::optional<Bytes> base64URLDecode(std::string_view text) {
    std::string s(text);
    for (auto& c : s) {
        if (c == '-') c = '+';
        else if (c == '_') c = '/';
    }
    // Length 6 gains two '=', length 8 none. Length 5 gains three, which base64Decode rejects.
    s.append((4 - s.size() % 4) % 4, '=');
    return base64Decode(s);
}

} // namespace zuno::crypto

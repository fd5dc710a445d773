/*
 * Declares the request and response envelopes, the codec functions that carry them as bytes, and
 * the error thrown when bytes do not form one. A request is encoded with encode() and its reply
 * read with decodeResponse(); the lower-level writers and readers are the pieces both are built
 * from.
 */
#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

struct RequestEnvelope {
    // Pairs a reply with its call: the client looks up waiting calls by this number, and keeps 0
    // for frames that answer none.
    std::uint64_t random = 0;
    std::string route;
    std::string action;
    Bytes data;
    bool operator==(const RequestEnvelope&) const = default;
};

struct ResponseEnvelope {
    std::uint64_t random = 0;
    std::int32_t status = 0;
    std::int32_t code = 0;
    Bytes data;
    bool operator==(const ResponseEnvelope&) const = default;
};

class EnvelopeError : public std::exception {
public:
    enum class Case { overflow, truncated, trailing };
    explicit EnvelopeError(Case c) : value(c) {}
    const char* what() const noexcept override;
    bool operator==(const EnvelopeError& o) const { return value == o.value; }
    Case value;
};

// The RPC envelope byte layout. Readers take an offset into the input and advance it.
namespace EnvelopeCodec {

Bytes encode(const RequestEnvelope& envelope);
RequestEnvelope decode(ByteView input);
Bytes encodeResponse(const ResponseEnvelope& envelope);
ResponseEnvelope decodeResponse(ByteView input);

void writeUvarint(Bytes& out, std::uint64_t value);
void writeVarint(Bytes& out, std::int64_t value);
void writeBytes(Bytes& out, ByteView bytes);
// Bytes are consumed before an error is found, so after a throw the offset is not back at its
// start.
std::uint64_t readUvarint(ByteView input, std::size_t& offset);
std::int64_t readVarint(ByteView input, std::size_t& offset);
Bytes readBytes(ByteView input, std::size_t& offset);

} // namespace EnvelopeCodec
} // namespace zuno

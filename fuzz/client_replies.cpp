// The client's own reply decoders over arbitrary bytes: the send acknowledgement, the
// single-Int64 reply, and the two replies of intake repair (schema split, diff framing).
// The first byte picks the decoder.
#include <cstddef>
#include <cstdint>

#include "core/Binlog/BinlogError.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "core/Network/Api/RepairCodec.hpp"
#include "core/Network/Api/SocialCodec.hpp"
#include "core/Network/ZunoClient.hpp"

using namespace zuno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const ByteView in(data + 1, size - 1);
    try {
        switch (data[0] % 4) {
        case 0: (void)ZunoClient::decodeSendResp(in); break;
        case 1: (void)api::decodeSingleInt64(in); break;
        case 2: {
            // Hash, separator and document are the whole reply, nothing more.
            const auto reply = api::decodeSchemaReply(in);
            if (reply.blob.size() + 1 > in.size()) __builtin_trap();
            break;
        }
        case 3: {
            // Each frame costs its bytes and at least one length byte; the count is bounded.
            const auto frames = api::decodeDiffReply(in);
            std::size_t used = 0;
            for (const auto& f : frames) used += f.size() + 1;
            if (used > in.size() || frames.size() > static_cast<std::size_t>(api::maxDiffFrames)) __builtin_trap();
            break;
        }
        }
    } catch (const BinlogError&) {
    } catch (const ZunoError&) {
    }
    return 0;
}

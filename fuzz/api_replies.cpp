// Every reply decoder of the typed server calls over arbitrary bytes; the first byte picks the decoder.
#include <cstddef>
#include <cstdint>

#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/BinlogReader.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "core/Network/Api/MediaCodec.hpp"
#include "core/Network/Api/MessageCodec.hpp"
#include "core/Network/Api/MomentCodec.hpp"
#include "core/Network/Api/SocialCodec.hpp"
#include "core/Network/Api/VideoFeedCodec.hpp"

using namespace zuno;
using namespace zuno::api;

namespace {

// A decoded list can never hold more elements than the input has bytes.
template <class List>
void checkBound(const List& list, std::size_t size) {
    // A trap is not an exception, so the catch clauses below cannot swallow it and a broken bound
    // ends the run.
    if (list.size() > size) __builtin_trap();
}

} // namespace

// Runs one case per input and takes the two caught error types as a proper refusal. Any other
// exception escapes and counts as a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without a first byte there is no decoder to pick, and size - 1 below would wrap around to a
    // huge length.
    if (size == 0) return 0;
    const ByteView in(data + 1, size - 1);
    try {
        // The modulus has to match the number of cases: byte 26 gives case 1, and a case numbered
        // 25 would not be reached until it is raised. Changing it also sends bytes of 25 and above
        // in saved inputs to other decoders.
        switch (data[0] % 25) {
        case 0: checkBound(decodePullHistoryResp(in), in.size()); break;
        case 1: checkBound(decodeConvListResp(in), in.size()); break;
        case 2: (void)decodeCreateDmResp(in); break;
        case 3: checkBound(decodeFriendSummaries(in), in.size()); break;
        case 4: checkBound(decodeFriendRequests(in), in.size()); break;
        case 5: (void)decodeFriendRequestResult(in); break;
        case 6: checkBound(decodeUserList(in), in.size()); break;
        case 7: (void)decodeUserProfile(in); break;
        // Both decoders get the same bytes, but the second runs only if the first returns without
        // throwing; the other paired cases work the same way.
        case 8: (void)decodeMomentCover(in); (void)decodeFriendSettings(in); break;
        case 9: checkBound(decodeDeviceList(in), in.size()); break;
        case 10: checkBound(decodeTagListResp(in), in.size()); break;
        case 11: checkBound(decodeVideoFeedResp(in).first, in.size()); break;
        case 12: (void)decodeMediaUploadInitResp(in); (void)decodeMediaUploadChunkResp(in); break;
        case 13: (void)decodeMediaUploadFinalizeResp(in); (void)decodeMediaUploadCancelResp(in); break;
        case 14: (void)decodeMediaGetResp(in); break;
        case 15: (void)decodeMediaPresignResult(in); break;
        case 16: (void)decodeMediaStatusResult(in); (void)decodeMediaWrappingKeyResult(in); break;
        case 17: (void)decodeMediaHeaderResult(in); break;
        case 18: (void)decodeMediaPresignRequest(in); break;
        case 19: checkBound(decodePostMomentReq(in).media, in.size()); break;
        case 20: {
            // Kept in a local because the lists nested in each moment need checking too. Each is
            // measured against the whole input, a loose bound that still catches an element count
            // taken from the data unchecked.
            auto page = decodeListFeedResp(in);
            checkBound(page.first, in.size());
            for (const auto& m : page.first) {
                checkBound(m.includeUserIDs, in.size());
                checkBound(m.excludeUserIDs, in.size());
            }
            break;
        }
        case 21: (void)decodePostMomentResp(in); (void)decodePostMomentCommentResp(in); break;
        case 22: checkBound(decodeMomentCommentsResp(in), in.size()); break;
        case 24: checkBound(decodeGroupMembers(in), in.size()); break;
        case 23: {
            // The three reads share one reader, so each starts where the one before stopped, and
            // an error in one skips the rest.
            BinlogReader reader(in);
            checkBound(readInt64Array(reader), in.size());
            checkBound(readBytesArray(reader), in.size());
            checkBound(readInt32Array(reader), in.size());
            break;
        }
        }
    } catch (const BinlogError&) {
    } catch (const ZunoError&) {
    }
    return 0;
}

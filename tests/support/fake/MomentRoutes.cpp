/*
 * Answers the moment feed and media-key calls of a fake server, translating between the binlog
 * wire form and FakeWorld, which holds the posts. Each route reads its fields in wire order, acts
 * on the world as the calling user and encodes a reply. The state kept outside the world is one
 * shared MomentMediaKeys: posting a moment files its envelopes there, and a later header request
 * finds them by post and file and reopens them with the server's private key for a viewer who may
 * see the post. The last function installs these routes together with the other groups.
 */
#include <map>
#include <memory>
#include <mutex>

#include "core/Messaging/MediaEnvelopeCrypto.hpp"
#include "core/Messaging/MediaEnvelopeRecords.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/crypto/X25519.hpp"
#include "tests/support/fake/FakeApiRoutes.hpp"
#include "tests/support/fake/FakeRouteSupport.hpp"

namespace zuno::fake {

namespace {

using C = BinlogCodec;

// A request that ends before a list reads as an empty list, so trailing lists may be left out.
// Otherwise a count comes first and then that many ids: 2, 7, 9 gives {7, 9}, and a zero or
// negative count gives nothing.
std::vector<std::int64_t> readIDs(BinlogReader& r) {
    std::vector<std::int64_t> out;
    if (r.isAtEnd()) return out;
    const std::int64_t n = r.readVarint();
    for (std::int64_t i = 0; i < n; ++i) out.push_back(r.readVarint());
    return out;
}

void appendIDs(Bytes& out, const std::vector<std::int64_t>& ids) {
    C::appendVarint(out, static_cast<std::int64_t>(ids.size()));
    for (auto id : ids) C::appendVarint(out, id);
}

// The page as `me` gets it. A record ends with the post's visibility after its creation time,
// where a reader that does not know it stops; the author also gets the chosen viewers.
Bytes encodeFeed(const std::vector<FakeWorld::Moment>& moments, std::int32_t limit, std::int64_t me) {
    // The page has three parts in fixed order: the posts, the media of all posts in one flat list,
    // and a closing zero with a paging time.
    Bytes out;
    C::appendVarint(out, static_cast<std::int64_t>(moments.size()));
    std::size_t mediaCount = 0;
    for (const auto& m : moments) {
        Bytes record;
        C::appendVarint(record, m.id);
        C::appendVarint(record, m.authorID);
        C::appendString(record, m.text);
        C::appendVarint(record, static_cast<std::int64_t>(m.likers.size()));
        C::appendVarint(record, static_cast<std::int64_t>(m.comments.size()));
        C::appendVarint(record, m.createdAtMs);
        C::appendVarint(record, m.visibility);
        if (m.authorID == me) {
            appendIDs(record, m.includeUsers);
            appendIDs(record, m.excludeUsers);
        }
        // Each record is built apart and added as one byte block, which is what lets a reader stop
        // early inside it and still find the next one.
        C::appendBytes(out, record);
        mediaCount += m.media.size();
    }
    // The media count has to precede the media records, so the first loop adds it up. Posts with 2
    // and 1 items write 3 here and then three records, each led by its post's id so a reader can
    // match them up.
    C::appendVarint(out, static_cast<std::int64_t>(mediaCount));
    for (const auto& m : moments) {
        for (const auto& media : m.media) {
            Bytes record;
            C::appendVarint(record, m.id);
            C::appendVarint(record, media.sortOrder);
            C::appendVarint(record, media.mediaType);
            C::appendString(record, media.url);
            C::appendVarint(record, media.mediaFileID);
            C::appendBytes(out, record);
        }
    }
    C::appendVarint(out, 0);
    // With a limit of 20, a page of 20 posts ends with the last post's creation time, while 19
    // posts end with 0. The test for a positive limit also keeps back() off an empty page: limit 0
    // and no posts would otherwise count as full.
    const bool full = limit > 0 && static_cast<std::int32_t>(moments.size()) >= limit;
    C::appendVarint(out, full ? moments.back().createdAtMs : 0);
    return out;
}

// The server side of moment media: the server's moment key pair, and the moment envelope each
// posted item carries, by post and media file. A viewer allowed to see the post gets the file key
// opened by the server, as the moment envelope's access key.
struct MomentMediaKeys {
    // Must stay declared before publicKey: members are initialised in declaration order, and the
    // public key is computed from this one.
    const Bytes privateKey = Bytes(32, 0x02);
    const Bytes publicKey = crypto::x25519PublicKey(privateKey);
    std::mutex mutex;
    // Keyed by post id, then media file id, so one file posted in two moments keeps an envelope
    // for each. Hold the mutex for every access, as one route writes here while another reads.
    std::map<std::pair<std::int64_t, std::int64_t>, Bytes> envelopes;
};

// The posted items' moment envelopes: an empty list comes first, then the envelopes.
std::vector<Bytes> readEnvelopes(BinlogReader& r) {
    std::vector<Bytes> out;
    if (r.isAtEnd()) return out;
    (void)readInt32Field(r);
    if (r.isAtEnd()) return out;
    const std::int32_t n = readInt32Field(r);
    // The loop also stops where the request ends, so a count of 5 followed by two envelopes yields
    // just those two.
    for (std::int32_t i = 0; i < n && !r.isAtEnd(); ++i) out.push_back(r.readBytes());
    return out;
}

// The envelope a viewer opens the body with; none when the posted envelope cannot be opened here.
std::optional<Bytes> accessEnvelope(const MomentMediaKeys& keys, const Bytes& posted) {
    // An undecodable envelope, a missing moment wrapper, bad base64 and a key that does not unwrap
    // all end in the same empty result, which get_header answers with 422.
    auto envelope = MomentEnvelopeV1::decode(posted);
    if (!envelope || !envelope->momentWrapper) return std::nullopt;
    const auto sealed = crypto::base64Decode(envelope->momentWrapper->sealedKey);
    if (!sealed) return std::nullopt;
    // Unwrapping reports failure by throwing, so it is caught here and turned into the empty
    // result the other checks give.
    try {
        envelope->accessKey = crypto::base64Encode(MediaEnvelopeCrypto::unwrapKey(*sealed, keys.privateKey));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The wrapper is sealed to the server's key and is no use to a viewer, who now has the access
    // key; the other fields go on as they were posted.
    envelope->momentWrapper.reset();
    return envelope->encode();
}

} // namespace

void installMomentRoutes(test::FakeServer& server, FakeWorld& world) {
    // Handlers that capture this pointer share one key pair and one envelope map, and keep them
    // alive after this function returns.
    auto keys = std::make_shared<MomentMediaKeys>();
    server.handle("media", "wrapping_key", apiRoute(world, [keys](std::int64_t, BinlogReader& r) {
        const std::string name = r.readString();
        // Two key names exist here, and any other gets 404. The reply is the key's id, such as
        // "moment-key-1", then the public key in base64.
        if (name != "moment" && name != "processor") throw FakeStatus(404);
        Bytes out;
        C::appendString(out, name + "-key-1");
        // The processor key is a fixed stand-in nobody opens; the moment key is the server's own.
        C::appendString(out, name == "moment" ? crypto::base64Encode(keys->publicKey)
                                              : "AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=");
        return out;
    }));
    server.handle("media", "get_header", apiRoute(world, [&world, keys](std::int64_t me, BinlogReader& r) {
        const auto f = world.mediaFile(r.readVarint());
        // The post id is optional. When it is absent, zero or negative, the file's own header is
        // returned.
        const std::int64_t momentID = r.isAtEnd() ? 0 : r.readVarint();
        Bytes header = f.header;
        std::optional<Bytes> posted;
        if (momentID > 0) {
            // The envelope is copied out so that the lock is released before the world is asked
            // and the key is unwrapped.
            std::lock_guard lock(keys->mutex);
            if (auto it = keys->envelopes.find({momentID, f.id}); it != keys->envelopes.end()) posted = it->second;
        }
        // A file posted in a moment opens for whoever may see that post; any other keeps its header.
        if (posted) {
            (void)world.visibleMoment(me, momentID); // 404 unless the caller may see the post
            // Opened only after the visibility check, so a caller who may not see the post gets
            // 404 even when the envelope would not open.
            auto opened = accessEnvelope(*keys, *posted);
            if (!opened) throw FakeStatus(422);
            header = std::move(*opened);
        }
        Bytes out;
        C::appendVarint(out, f.id);
        C::appendVarint(out, f.objectID);
        C::appendVarint(out, f.headerVersion);
        C::appendBytes(out, header);
        return out;
    }));
    server.handle("feed", "post_moment", apiRoute(world, [&world, keys](std::int64_t me, BinlogReader& r) {
        FakeWorld::Moment m;
        m.text = r.readString();
        const std::int64_t n = r.readVarint();
        for (std::int64_t i = 0; i < n; ++i) {
            FakeWorld::MomentMedia media;
            media.sortOrder = readInt32Field(r);
            media.mediaType = readInt32Field(r);
            media.url = r.readString();
            (void)r.readString(); // cover
            // Four numbers of each item are not kept, but they must still be read or the next item
            // would start in the wrong place.
            for (int k = 0; k < 4; ++k) (void)r.readVarint();
            m.media.push_back(media);
        }
        m.visibility = readInt32Field(r);
        (void)readIDs(r); // tags are not modelled
        (void)readIDs(r);
        m.includeUsers = readIDs(r);
        m.excludeUsers = readIDs(r);
        const auto fileIDs = readIDs(r);
        // File ids may be left out altogether, but when given they pair with the media by
        // position. Three items with two ids is refused with 400, before anything has been stored.
        if (!fileIDs.empty() && fileIDs.size() != m.media.size()) throw FakeStatus(400);
        for (std::size_t i = 0; i < fileIDs.size(); ++i) m.media[i].mediaFileID = fileIDs[i];
        const auto envelopes = readEnvelopes(r);
        // An address the client sent is kept; the stored object's path fills in only an empty one
        // that has a file id, without the path's first character.
        for (auto& media : m.media) {
            // An item posted without an address is served from its stored object.
            if (media.url.empty() && media.mediaFileID > 0)
                media.url = FakeWorld::presignedObjectPath(world.mediaFile(media.mediaFileID).objectID).substr(1);
        }
        // Posting comes before filing the envelopes because their key needs the new post's id. The
        // moment is moved away here, so nothing below may read it.
        const std::int64_t id = world.postMoment(me, std::move(m));
        {
            std::lock_guard lock(keys->mutex);
            // Envelopes pair with file ids by position and the shorter list ends the loop: three
            // envelopes with two file ids files two.
            for (std::size_t i = 0; i < envelopes.size() && i < fileIDs.size(); ++i)
                keys->envelopes[{id, fileIDs[i]}] = envelopes[i];
        }
        Bytes out;
        C::appendVarint(out, id);
        // The creation time is taken from the stored post, read back as its author.
        C::appendVarint(out, world.visibleMoment(me, id).createdAtMs);
        return out;
    }));
    // Both lists share request and reply forms and differ only in the flag handed to the world.
    for (const bool mine : {false, true}) {
        server.handle("feed", mine ? "list_mine" : "list_feed", apiRoute(world, [&world, mine](std::int64_t me, BinlogReader& r) {
            const std::int64_t before = r.readVarint();
            // Clamped before use, so the world's query and the full-page test in encodeFeed see
            // the same number: a request for 500 becomes 100 in both.
            const std::int32_t limit = std::clamp(readInt32Field(r), 0, 100);
            return encodeFeed(world.feed(me, before, limit, mine), limit, me);
        }));
    }
    server.handle("feed", "delete_moment", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        world.deleteMoment(me, r.readVarint());
        return Bytes{};
    }));
    // Liking and unliking are one handler; the flag is captured by value, so each route keeps its
    // own.
    for (const bool like : {true, false}) {
        server.handle("feed", like ? "like_moment" : "unlike_moment", apiRoute(world, [&world, like](std::int64_t me, BinlogReader& r) {
            world.likeMoment(me, r.readVarint(), like);
            return Bytes{};
        }));
    }
    server.handle("feed", "comment", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        // Read in a statement of its own: C++ does not fix the order in which arguments are
        // evaluated, and the id precedes the text on the wire.
        const std::int64_t id = r.readVarint();
        const auto c = world.comment(me, id, r.readString());
        Bytes out;
        C::appendVarint(out, c.id);
        C::appendVarint(out, c.createdAtMs);
        return out;
    }));
    server.handle("feed", "list_likers", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        // Going through visibleMoment holds the list of likers to the same visibility rule as the
        // post.
        const auto m = world.visibleMoment(me, r.readVarint());
        Bytes out;
        C::appendVarint(out, static_cast<std::int64_t>(m.likers.size()));
        for (auto id : m.likers) C::appendVarint(out, id);
        return out;
    }));
    server.handle("feed", "list_comments", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        const auto m = world.visibleMoment(me, r.readVarint());
        Bytes out;
        C::appendVarint(out, static_cast<std::int64_t>(m.comments.size()));
        for (const auto& c : m.comments) {
            Bytes record;
            C::appendVarint(record, c.id);
            // The post's id is repeated in every comment record, after the comment's own id.
            C::appendVarint(record, m.id);
            C::appendVarint(record, c.authorID);
            C::appendVarint(record, 1);
            C::appendString(record, c.text);
            C::appendVarint(record, c.createdAtMs);
            C::appendBytes(out, record);
        }
        return out;
    }));
}

// Puts the API route groups on one server over one world. The profile, seeding and store-in-clear
// routes have install functions of their own and are not added here.
void installFakeApiRoutes(test::FakeServer& server, FakeWorld& world) {
    installMessageRoutes(server, world);
    installFriendRoutes(server, world);
    installUserRoutes(server, world);
    installGroupRoutes(server, world);
    installDeviceRoutes(server, world);
    installTagRoutes(server, world);
    installVideoRoutes(server, world);
    installMediaRoutes(server, world);
    installMomentRoutes(server, world);
}

} // namespace zuno::fake

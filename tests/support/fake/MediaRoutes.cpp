/*
 * Registers the media handlers and a small object store on the same server. A file can arrive in
 * two ways: in chunks through upload_init, upload_chunk and upload_finalize, or by presign_url, a
 * plain HTTP PUT to the returned address, and then confirm. The handlers keep no state of their
 * own; uploads, files and objects live in the FakeWorld, which ties the steps together by the ids
 * it returns.
 */
#include "tests/support/fake/FakeApiRoutes.hpp"
#include "tests/support/fake/FakeRouteSupport.hpp"

#include <optional>
#include <utility>

namespace zuno::fake {

namespace {
using C = BinlogCodec;

// Shared by confirm and status so that both answer in one layout. The path is filled only at
// status 4, the value presign_url also takes as ready.
void appendStatus(Bytes& out, const FakeWorld::MediaFile& f) {
    C::appendVarint(out, f.id);
    C::appendVarint(out, f.status);
    C::appendString(out, f.status == 4 ? FakeWorld::presignedObjectPath(f.objectID) : "");
    C::appendVarint(out, f.objectID);
}

// "/objects/<id>?signature=<s>" -> id and signature; nothing for other paths.
std::optional<std::pair<std::int64_t, std::string>> parseObjectTarget(const std::string& target) {
    const std::string prefix = "/objects/";
    if (!target.starts_with(prefix)) return std::nullopt;
    const auto query = target.find('?');
    // Takes the text between the prefix and the question mark, or up to the end if there is none.
    // In "/objects/42?signature=ab" the prefix is 9 long and the mark is at 11, so 2 characters,
    // "42", are left.
    const std::string idText = target.substr(prefix.size(), query == std::string::npos ? std::string::npos : query - prefix.size());
    // Digits only, and at most 18 of them, keeps std::stoll from throwing, as each 18-digit number
    // fits in 64 bits.
    if (idText.empty() || idText.size() > 18 || idText.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    std::string signature;
    if (query != std::string::npos) {
        const std::string key = "signature=";
        // The signature runs to the end of the target, so it has to be the last parameter. Without
        // one it stays empty and is passed on like that.
        const auto at = target.find(key, query);
        if (at != std::string::npos) signature = target.substr(at + key.size());
    }
    return std::pair{std::stoll(idText), signature};
}

// The object storage stand-in behind presigned addresses: PUT stores the body when the
// signature matches, GET serves it. Like real object storage, a second credential is refused.
test::FakeReply objectStorage(FakeWorld& world, const test::FakeHttpRequest& request) {
    // The target is checked before the method, so a malformed path gets 404 whatever the method
    // is.
    const auto target = parseObjectTarget(request.target);
    if (!target) return test::FakeReply::http(404);
    if (request.method == "PUT") {
        if (!request.authorization.empty()) return test::FakeReply::http(400, bytesOf("only one auth mechanism allowed"));
        // This handler is registered for plain HTTP without apiRoute around it, so a status thrown
        // by the world is turned into a reply here.
        try {
            world.putPresignedObject(target->first, target->second, request.body);
        } catch (const FakeStatus& s) {
            return test::FakeReply::http(s.status);
        }
        return test::FakeReply::http(200);
    }
    if (request.method == "GET") {
        // An object the world has no body for yields an empty optional and so a 404.
        auto body = world.presignedObject(target->first);
        return body ? test::FakeReply::http(200, std::move(*body)) : test::FakeReply::http(404);
    }
    return test::FakeReply::http(405);
}
} // namespace

void installMediaRoutes(test::FakeServer& server, FakeWorld& world) {
    server.handle("media", "upload_init", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        const std::int64_t conv = r.readVarint();
        const std::int32_t kind = readInt32Field(r);
        const std::int64_t declared = r.readVarint();
        const std::string mime = r.readString();
        // The hash is read in its own statement because one more field follows it on the wire and
        // is read inside the call.
        Bytes hash = r.readBytes();
        const auto upload = world.openUpload(me, conv, kind, declared, mime, std::move(hash), readInt32Field(r));
        Bytes out;
        C::appendVarint(out, upload.id);
        C::appendVarint(out, 64 * 1024); // the part size this server wants
        return out;
    }));
    server.handle("media", "upload_chunk", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        const std::int64_t id = r.readVarint();
        const std::int32_t index = readInt32Field(r);
        const ByteView part = r.readBytesView();
        const bool eof = r.readByte() != 0;
        const std::int32_t next = world.putChunk(me, id, index, part, eof);
        Bytes out;
        // A negative result repeats the index that was sent, with a false flag. For chunk 3, a
        // result of 4 replies 4 and true, while -1 replies 3 and false.
        C::appendVarint(out, next < 0 ? index : next);
        C::appendBool(out, next >= 0);
        return out;
    }));
    server.handle("media", "upload_finalize", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        const std::int64_t id = r.readVarint();
        Bytes thumbnail = r.readBytes();
        const std::string ref = world.finalizeUpload(me, id, std::move(thumbnail));
        Bytes out;
        C::appendString(out, ref);
        // The second string is derived from the reference, so "a1" comes with "ckh-a1".
        C::appendString(out, "ckh-" + ref);
        return out;
    }));
    server.handle("media", "upload_cancel", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        world.cancelUpload(me, r.readVarint());
        // The reply is a single byte 1, not the empty body that other state-changing actions send.
        return Bytes{1};
    }));
    server.handle("media", "get_blob", apiRoute(world, [&world](std::int64_t, BinlogReader& r) {
        const std::string ref = r.readString();
        Bytes body = world.object(ref);
        Bytes out;
        // The whole object goes out in one reply, and the size at the end equals the length of the
        // bytes sent.
        C::appendBytes(out, body);
        C::appendBool(out, true);
        C::appendVarint(out, static_cast<std::int64_t>(body.size()));
        return out;
    }));
    // The address is read once, at installation, and copied into the handler, so the server must
    // already know it when this function runs.
    const std::string base = server.baseURL();
    server.handle("media", "presign_url", apiRoute(world, [&world, base](std::int64_t me, BinlogReader& r) {
        (void)r.readString(); // client request id
        const std::int32_t fileType = readInt32Field(r);
        const std::int32_t scope = readInt32Field(r);
        const std::int64_t size = r.readVarint();
        const std::string contentType = r.readString();
        (void)r.readString(); // extension
        const std::string hash = r.readString();
        // The last two fields are optional. A request that ends after the hash gets an empty
        // header and version 0; one that ends after the header keeps it, with version 0.
        Bytes header = r.isAtEnd() ? Bytes{} : r.readBytes();
        const std::int32_t version = r.isAtEnd() ? 0 : readInt32Field(r);
        const auto f = world.presign(me, contentType, size, hash, std::move(header), version, fileType, scope);
        const bool ready = f.status == 4;
        const std::string path = FakeWorld::presignedObjectPath(f.objectID);
        Bytes out;
        // A ready file needs no upload, so its address is empty. Otherwise the path loses its
        // first character before it is joined, which relies on the base ending in a slash.
        C::appendString(out, ready ? "" : base + path.substr(1) + "?signature=" + f.uploadSignature);
        C::appendString(out, "fake-bucket");
        C::appendString(out, path.substr(1));
        C::appendVarint(out, f.id);
        // The expiry is 900,000 milliseconds, 15 minutes, after the world's own clock, so it
        // follows that clock and not the system's.
        C::appendVarint(out, world.nowMs() + 15 * 60 * 1000);
        C::appendVarint(out, f.objectID);
        C::appendString(out, path);
        C::appendBool(out, ready);
        C::appendVarint(out, f.status);
        return out;
    }));
    server.handle("media", "confirm", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        const std::int64_t id = r.readVarint();
        const std::int64_t size = r.readVarint();
        (void)r.readString();
        const auto f = world.confirm(me, id, size, r.readString());
        Bytes out;
        appendStatus(out, f);
        return out;
    }));
    server.handle("media", "status", apiRoute(world, [&world](std::int64_t, BinlogReader& r) {
        Bytes out;
        appendStatus(out, world.readMediaStatus(r.readVarint()));
        return out;
    }));
    // Takes the requests made to the addresses that presign_url gives out.
    server.handleHttp("/objects/", [&world](const test::FakeHttpRequest& request) { return objectStorage(world, request); });
    server.handle("media", "wrapping_key", apiRoute(world, [](std::int64_t, BinlogReader& r) {
        const std::string name = r.readString();
        // Just two names have a key; others get 404. The key id is built from the name, as in
        // "moment-key-1".
        if (name != "moment" && name != "processor") throw FakeStatus(404);
        Bytes out;
        C::appendString(out, name + "-key-1");
        // 32 bytes of 0x01 in Base64.
        C::appendString(out, "AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=");
        return out;
    }));
    server.handle("media", "get_header", apiRoute(world, [&world](std::int64_t, BinlogReader& r) {
        // The file id comes first on the wire, so it is read here before the id that is dropped
        // below.
        const auto f = world.mediaFile(r.readVarint());
        (void)r.readVarint(); // moment id
        Bytes out;
        C::appendVarint(out, f.id);
        C::appendVarint(out, f.objectID);
        C::appendVarint(out, f.headerVersion);
        C::appendBytes(out, f.header);
        return out;
    }));
}

} // namespace zuno::fake

#include "tests/support/fake/FakeApiRoutes.hpp"
#include "tests/support/fake/FakeRouteSupport.hpp"

namespace zuno::fake {

namespace {
using C = BinlogCodec;

void appendStatus(Bytes& out, const FakeWorld::MediaFile& f) {
    C::appendVarint(out, f.id);
    C::appendVarint(out, f.status);
    C::appendString(out, f.status == 4 ? "/media/" + std::to_string(f.objectID) : "");
    C::appendVarint(out, f.objectID);
}
} // namespace

void installMediaRoutes(test::FakeServer& server, FakeWorld& world) {
    server.handle("media", "upload_init", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        const std::int64_t conv = r.readVarint();
        const std::int32_t kind = readInt32Field(r);
        const std::int64_t declared = r.readVarint();
        const std::string mime = r.readString();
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
        C::appendVarint(out, next < 0 ? index : next);
        C::appendBool(out, next >= 0);
        return out;
    }));
    server.handle("media", "upload_finalize", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        const std::int64_t id = r.readVarint();
        (void)r.readBytesView(); // thumbnail
        const std::string ref = world.finalizeUpload(me, id);
        Bytes out;
        C::appendString(out, ref);
        C::appendString(out, "ckh-" + ref);
        return out;
    }));
    server.handle("media", "upload_cancel", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        world.cancelUpload(me, r.readVarint());
        return Bytes{1};
    }));
    server.handle("media", "get_blob", apiRoute(world, [&world](std::int64_t, BinlogReader& r) {
        const std::string ref = r.readString();
        Bytes body = world.object(ref);
        Bytes out;
        C::appendBytes(out, body);
        C::appendBool(out, true);
        C::appendVarint(out, static_cast<std::int64_t>(body.size()));
        return out;
    }));
    server.handle("media", "presign_url", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        (void)r.readString(); // client request id
        (void)r.readVarint(); // file type
        (void)r.readVarint(); // scope
        const std::int64_t size = r.readVarint();
        const std::string contentType = r.readString();
        (void)r.readString(); // extension
        const std::string hash = r.readString();
        Bytes header = r.isAtEnd() ? Bytes{} : r.readBytes();
        const std::int32_t version = r.isAtEnd() ? 0 : readInt32Field(r);
        const auto f = world.presign(me, contentType, size, hash, std::move(header), version);
        const bool ready = f.status == 4;
        Bytes out;
        C::appendString(out, ready ? "" : "http://127.0.0.1:9/upload/" + std::to_string(f.id));
        C::appendString(out, "fake-bucket");
        C::appendString(out, "objects/" + std::to_string(f.objectID));
        C::appendVarint(out, f.id);
        C::appendVarint(out, world.nowMs() + 15 * 60 * 1000);
        C::appendVarint(out, f.objectID);
        C::appendString(out, "/media/" + std::to_string(f.objectID));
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
        appendStatus(out, world.mediaFile(r.readVarint()));
        return out;
    }));
    server.handle("media", "wrapping_key", apiRoute(world, [](std::int64_t, BinlogReader& r) {
        const std::string name = r.readString();
        if (name != "moment" && name != "processor") throw FakeStatus(404);
        Bytes out;
        C::appendString(out, name + "-key-1");
        // 32 bytes of 0x01 in Base64.
        C::appendString(out, "AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=");
        return out;
    }));
    server.handle("media", "get_header", apiRoute(world, [&world](std::int64_t, BinlogReader& r) {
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

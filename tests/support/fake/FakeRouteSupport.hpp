#pragma once
// How a route handler of the fake API reads its caller and request and writes its answer.
#include <cstdint>
#include <string>
#include <utility>

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/BinlogReader.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/fake/FakeWorld.hpp"

namespace zuno::fake {

// Wraps `body(session, reader)` -> reply bytes: an unknown bearer is 401, a request that does
// not decode is 400, a FakeStatus becomes its status with {"kind": ...} when it names one.
template <class Body>
test::FakeHandler sessionRoute(FakeWorld& world, Body body) {
    return [&world, body = std::move(body)](const test::FakeRequest& request) -> test::FakeReply {
        const auto session = world.sessionForBearer(request.bearer);
        if (!session) return test::FakeReply::status(401);
        BinlogReader reader(request.envelope.data);
        try {
            return test::FakeReply::ok(body(*session, reader));
        } catch (const FakeStatus& s) {
            return test::FakeReply::status(s.status, s.kind.empty() ? Bytes{} : bytesOf("{\"kind\":\"" + s.kind + "\"}"));
        } catch (const BinlogError&) {
            return test::FakeReply::status(400);
        }
    };
}

// The same for a body that needs only the caller's user id: `body(me, reader)`.
template <class Body>
test::FakeHandler apiRoute(FakeWorld& world, Body body) {
    return sessionRoute(world, [body = std::move(body)](const FakeWorld::Session& s, BinlogReader& r) { return body(s.userID, r); });
}

inline std::int32_t readInt32Field(BinlogReader& r) { return static_cast<std::int32_t>(r.readVarint()); }

} // namespace zuno::fake

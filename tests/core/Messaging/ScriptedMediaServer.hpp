/*
 * Plays the server's side of a media transfer and keeps what it saw for the test to inspect. An
 * init call creates a record, chunk calls append to it, and finalize turns the collected bytes
 * into a stored object that get_blob returns. Upload ids start at 100 and map straight to
 * positions in the list of records, so records are not removed. One mutex guards the records,
 * objects and cancel count; the script fields are read without regard to it by the test, which is
 * why they are set before the calls. The handlers capture this, so the object must live as long as
 * they can be called.
 */
#pragma once
// The media routes of a fake server, scripted per test: the part size it names, a part or a
// finalize it refuses, and the objects it stores (which a test may damage). Every request is
// recorded as decoded fields.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/BinlogReader.hpp"
#include "platform/media/Image.hpp"
#include "tests/support/FakeServer.hpp"

namespace zuno::mediatest {

// The fields up to partsExpected are filled by the init call. The three part vectors and received
// grow together, by one entry or one part's bytes for each accepted part. finalizedThumb stays
// unset until a finalize is accepted, so unset and empty mean different things.
struct RecordedUpload {
    std::int64_t uploadID = 0;
    std::int64_t conversationID = 0;
    std::int32_t kind = 0;
    std::int64_t declaredBytes = 0;
    std::string mimeHint;
    Bytes encryptedHash;
    std::int32_t partsExpected = 0;
    std::vector<std::int32_t> partIndexes;
    std::vector<std::size_t> partSizes;
    std::vector<bool> endFlags;
    Bytes received;
    std::optional<Bytes> finalizedThumb;
};

// Recorded for each request, also when the object does not exist. The range is kept as the client
// sent it.
struct RecordedGet {
    std::string objectRef;
    std::int64_t rangeStart = 0;
    std::int64_t rangeEnd = 0;
};

class ScriptedMediaServer {
public:
    explicit ScriptedMediaServer(test::FakeServer& server) {
        server.handle("media", "upload_init", [this](const test::FakeRequest& r) {
            BinlogReader in(r.envelope.data);
            std::lock_guard lock(mutex_);
            RecordedUpload u;
            // The id is taken from the count before the push, under the same lock, so the first
            // upload is 100 and the third 102.
            u.uploadID = 100 + static_cast<std::int64_t>(uploads_.size());
            // The reader moves through the payload, so these reads must stay in the order in which
            // the client writes the fields.
            u.conversationID = in.readVarint();
            u.kind = static_cast<std::int32_t>(in.readVarint());
            u.declaredBytes = in.readVarint();
            u.mimeHint = in.readString();
            u.encryptedHash = in.readBytes();
            u.partsExpected = static_cast<std::int32_t>(in.readVarint());
            uploads_.push_back(u);
            Bytes out;
            BinlogCodec::appendVarint(out, u.uploadID);
            // The scripted size goes out unchanged, also when it is 0 or negative, so that tests
            // can see how the client copes.
            BinlogCodec::appendVarint(out, partSize);
            return test::FakeReply::ok(out);
        });
        server.handle("media", "upload_chunk", [this](const test::FakeRequest& r) {
            BinlogReader in(r.envelope.data);
            std::lock_guard lock(mutex_);
            // The reference points into the vector, which a new init may reallocate; it is valid
            // only while the lock is held.
            RecordedUpload& u = upload(in.readVarint());
            const auto index = static_cast<std::int32_t>(in.readVarint());
            const ByteView part = in.readBytesView();
            const bool eof = in.readByte() != 0;
            const std::size_t ordinal = static_cast<std::size_t>(u.uploadID - 100);
            // An unset refuseUpload equals no ordinal, so the default refusePart of 0 refuses
            // nothing by itself.
            const bool refused = refuseUpload == ordinal && refusePart == index;
            // A refused part leaves no trace in the record, so tests can read the record as the
            // list of accepted parts.
            if (!refused) {
                u.partIndexes.push_back(index);
                u.partSizes.push_back(part.size());
                u.endFlags.push_back(eof);
                u.received.insert(u.received.end(), part.begin(), part.end());
            }
            Bytes out;
            // A next index the client must not rely on.
            BinlogCodec::appendVarint(out, 7777);
            // The refusal travels as a flag inside an ok reply, not as an error status.
            BinlogCodec::appendBool(out, !refused);
            return test::FakeReply::ok(out);
        });
        server.handle("media", "upload_finalize", [this](const test::FakeRequest& r) {
            BinlogReader in(r.envelope.data);
            std::lock_guard lock(mutex_);
            RecordedUpload& u = upload(in.readVarint());
            Bytes thumb = in.readBytes();
            // A refused finalize returns before anything is stored: the record keeps no thumbnail
            // and no object appears.
            if (finalizeStatus != 200) return test::FakeReply::status(finalizeStatus);
            u.finalizedThumb = std::move(thumb);
            const std::string ref = "obj-" + std::to_string(u.uploadID);
            // The object is a copy, so a test that damages it later leaves the recorded upload as
            // it was.
            objects_[ref] = u.received;
            Bytes out;
            BinlogCodec::appendString(out, ref);
            BinlogCodec::appendString(out, "ckh-" + std::to_string(u.uploadID));
            return test::FakeReply::ok(out);
        });
        server.handle("media", "get_blob", [this](const test::FakeRequest& r) {
            BinlogReader in(r.envelope.data);
            std::lock_guard lock(mutex_);
            RecordedGet g;
            g.objectRef = in.readString();
            g.rangeStart = in.readVarint();
            g.rangeEnd = in.readVarint();
            gets_.push_back(g);
            auto it = objects_.find(g.objectRef);
            // The request has been recorded by now, so a test can count it even though the reply
            // is 404.
            if (it == objects_.end()) return test::FakeReply::status(404);
            Bytes out;
            // The whole object goes out whatever range was asked for.
            BinlogCodec::appendBytes(out, it->second);
            BinlogCodec::appendBool(out, true);
            BinlogCodec::appendVarint(out, static_cast<std::int64_t>(it->second.size()));
            return test::FakeReply::ok(out);
        });
        server.handle("media", "upload_cancel", [this](const test::FakeRequest&) {
            std::lock_guard lock(mutex_);
            ++cancels_;
            return test::FakeReply::ok({1});
        });
    }

    // Script; set before the calls it affects.
    std::int64_t partSize = 524288;
    std::optional<std::size_t> refuseUpload; // ordinal of the upload (0 = first) ...
    std::int32_t refusePart = 0;             // ... and the index of its part to refuse
    // Any value other than 200 is sent back as the status of every finalize call until it is
    // changed.
    std::int32_t finalizeStatus = 200;

    // Returns a snapshot, as gets() does: later requests do not show up in it.
    std::vector<RecordedUpload> uploads() const {
        std::lock_guard lock(mutex_);
        return uploads_;
    }
    std::vector<RecordedGet> gets() const {
        std::lock_guard lock(mutex_);
        return gets_;
    }
    int cancels() const {
        std::lock_guard lock(mutex_);
        return cancels_;
    }
    Bytes object(const std::string& ref) const {
        std::lock_guard lock(mutex_);
        // at() throws for a reference that was not stored, instead of adding an empty object.
        return objects_.at(ref);
    }
    void storeObject(const std::string& ref, Bytes bytes) {
        std::lock_guard lock(mutex_);
        objects_[ref] = std::move(bytes);
    }

private:
    // The caller must hold the mutex. Id 102 gives index 2; an id below 100 wraps to a huge index,
    // and at() throws for it as for any unknown one.
    RecordedUpload& upload(std::int64_t id) { return uploads_.at(static_cast<std::size_t>(id - 100)); }

    // Mutable so that the const accessors can lock it.
    mutable std::mutex mutex_;
    std::vector<RecordedUpload> uploads_;
    std::vector<RecordedGet> gets_;
    std::map<std::string, Bytes> objects_;
    int cancels_ = 0;
};

// A JPEG of a smooth colour ramp (with some detail, so tiers differ in size).
inline Bytes rampJpeg(std::int32_t width, std::int32_t height) {
    media::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // Four bytes per pixel, row by row: in an image 100 wide, pixel (3, 2) starts at (2 *
            // 100 + 3) * 4 = 812. The casts come before the multiplication so that it is not done
            // in 32 bits.
            std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
            // Stays below 255: at x = 799 of 800 it is 203745 / 800 = 254.
            p[0] = static_cast<std::uint8_t>(x * 255 / width);
            p[1] = static_cast<std::uint8_t>(y * 255 / height);
            p[2] = static_cast<std::uint8_t>((x ^ y) & 0xff);
            p[3] = 255;
        }
    }
    return media::encodeJpeg(image, 0.9).value();
}

} // namespace zuno::mediatest

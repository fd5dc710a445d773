// The ledger answers for a message as it arrives and writes its notes later, in one go: what it
// answers must not depend on whether the notes of the bodies met before were written yet.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Storage/MessageLedger.hpp"
#include "tests/core/Storage/StorageTestSupport.hpp"

namespace zuno {
namespace {

using namespace testing_storage;

OpenedBody sealed(std::uint8_t seal) { return {.bytes = bytesOf("hi"), .seal = OpenedBody::Seal::opened, .sealDigest = Bytes(32, seal)}; }

// Bodies met in one go, each answered at once; the notes are written after the last, or after
// each where `writeEach`.
TEST(MessageLedger, ARepeatedSealIsKnownWhetherOrNotTheNotesBeforeItWereWritten) {
    struct Arrival {
        std::int64_t conversation, message;
        OpenedBody body;
        bool repeated, unopened;
    };
    const OpenedBody unopened{.seal = OpenedBody::Seal::notOpened};
    const OpenedBody open{.bytes = bytesOf("plain"), .seal = OpenedBody::Seal::noKey};
    const std::vector<Arrival> arrivals{
        {5, 10, sealed(0xA1), false, false},
        {5, 11, sealed(0xA1), true, false},   // the same sealed body as another message
        {5, 10, sealed(0xA1), false, false},  // the first carrier met again
        {6, 12, sealed(0xA1), true, false},   // the same again in another conversation
        {5, 13, sealed(0xB2), false, false},
        {5, 14, unopened, false, true},
        {5, 15, open, false, false},
        {5, 16, sealed(0xB2), true, false},
    };
    for (const bool writeEach : {false, true}) {
        SCOPED_TRACE(writeEach ? "each written at once" : "written after the last");
        auto db = std::make_shared<LocalDatabase>(std::nullopt);
        MessageLedger ledger(db, 1);
        for (const auto& a : arrivals) {
            const auto trust = ledger.noteReceivedBody(a.conversation, a.message, a.body);
            EXPECT_EQ(trust.repeated, a.repeated) << a.message;
            EXPECT_EQ(trust.unopened, a.unopened) << a.message;
            if (writeEach) ledger.writeNotes();
        }
        if (!writeEach) {
            EXPECT_EQ(scalarInt(db->connection(), "SELECT COUNT(*) FROM message_seals"), 0) << "nothing written before";
        }
        ledger.writeNotes();
        // What the database says afterwards is what was answered.
        const std::vector<std::int64_t> ids{10, 11, 12, 13, 14, 15, 16};
        const auto kept = db->messageTrust(ids);
        const std::vector<bool> repeated{false, true, true, false, false, false, true};
        const std::vector<bool> notOpened{false, false, false, false, true, false, false};
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(kept[i].repeated, repeated[i]) << ids[i];
            EXPECT_EQ(kept[i].unopened, notOpened[i]) << ids[i];
        }
    }
}

// An edit asks the database which message carried its seal first: a body met but not yet written
// still counts.
TEST(MessageLedger, AnEditCarryingTheSealOfAMessageMetJustBeforeIsThatMessagesBody) {
    auto db = std::make_shared<LocalDatabase>(std::nullopt);
    MessageLedger ledger(db, 1);
    ledger.noteReceivedBody(5, 10, sealed(0xA1));
    EXPECT_EQ(ledger.noteEditedBody(5, 20, sealed(0xA1)), 10);
    EXPECT_EQ(ledger.noteEditedBody(5, 21, sealed(0xC3)), 21);
}

} // namespace
} // namespace zuno

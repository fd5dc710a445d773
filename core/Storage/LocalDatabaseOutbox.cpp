// The outbox: outgoing rows kept until the server acknowledges them, in the order they were made.
#include "core/Storage/Database.hpp"
#include "core/Storage/LocalDatabase.hpp"

namespace zuno {

// The message's own position is not written; the table supplies it. Since a known client request
// id is ignored, a repeated insert also keeps the first row's status, text and place: use
// updateOutboxStatus to change the status.
void LocalDatabase::insertOutboxMessage(const DBOutboxMessage& message) {
    db_->write([&] {
        db_->run("INSERT OR IGNORE INTO outbox_messages (client_request_id, conversation_id, kind, status, text, "
                 "reply_to_message_id, media_file, media_mime, details) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {sql::text(message.clientRequestID), sql::integer(message.conversationID), sql::text(message.kind),
                  sql::text(message.status), sql::text(message.text), sql::integer(message.replyToMessageID),
                  sql::text(message.mediaFile), sql::text(message.mediaMime), sql::text(message.details)});
    });
}

// True tells that the row exists, not that its status differs: SQLite counts a row set to the
// value it already had. False means that no row has this id, for example after
// deleteOutboxMessage. The status text is stored as given, without a check of its value or of the
// step from the old one.
bool LocalDatabase::updateOutboxStatus(const std::string& clientRequestID, const std::string& status) {
    return db_->write([&] {
        return db_->run("UPDATE outbox_messages SET status = ? WHERE client_request_id = ?",
                        {sql::text(status), sql::text(clientRequestID)}) > 0;
    });
}

// Deleting twice is harmless; the second call returns false.
bool LocalDatabase::deleteOutboxMessage(const std::string& clientRequestID) {
    return db_->write([&] {
        return db_->run("DELETE FROM outbox_messages WHERE client_request_id = ?", {sql::text(clientRequestID)}) > 0;
    });
}

// Rows of every status are returned, so a caller wanting only some must filter them.
std::vector<DBOutboxMessage> LocalDatabase::outboxMessages() {
    return db_->read([&] {
        auto& st = db_->prepared("SELECT position, client_request_id, conversation_id, kind, status, text, "
                                 "reply_to_message_id, media_file, media_mime, details FROM outbox_messages ORDER BY position ASC");
        std::vector<DBOutboxMessage> rows;
        while (st.step()) {
            // The column numbers follow the SELECT list above, so a column added or moved there
            // must be matched here.
            rows.push_back(DBOutboxMessage{.position = st.int64At(0),
                                           .clientRequestID = st.textAt(1),
                                           .conversationID = st.int64At(2),
                                           .kind = st.textAt(3),
                                           .status = st.textAt(4),
                                           .text = st.textAt(5),
                                           .replyToMessageID = st.int64At(6),
                                           .mediaFile = st.textAt(7),
                                           .mediaMime = st.textAt(8),
                                           .details = st.textAt(9)});
        }
        st.reset();
        return rows;
    });
}

} // namespace zuno

// Search queries typed by the user: any text must give results, never an SQL error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Storage/LocalDatabase.hpp"

using namespace zuno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Filled on the first input and reused by later ones, so each query runs against the same
    // seeded rows.
    static LocalDatabase* db = [] {
        auto* d = new LocalDatabase(std::nullopt);
        // The texts hold characters that mean something in LIKE patterns or full-text queries: %,
        // _, quotes, NEAR, OR and *.
        const char* texts[] = {"xxABCxx", "say \"hi\" there", "50% off", "a_c", "今天天气很好", "NEAR(a b) OR c*"};
        std::int64_t id = 1;
        for (const char* t : texts) {
            DBMessage m;
            m.messageId = id;
            m.conversationId = id;
            m.msgType = 1;
            m.decodedText = t;
            d->upsertMessage(m);
            DBConversation c;
            // The id moves on only here, so a message and its conversation share one id and one
            // text.
            c.conversationId = id++;
            c.title = t;
            d->upsertConversation(c);
        }
        return d;
    }();
    // The explicit length keeps zero bytes inside the query instead of ending it there.
    std::string query(reinterpret_cast<const char*>(data), size);
    (void)db->searchMessages(query, 0);
    (void)db->searchConversations(query);
    (void)db->searchContacts(query);
    return 0;
}

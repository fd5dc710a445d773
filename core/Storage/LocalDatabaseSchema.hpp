#pragma once
#include "core/Storage/Migrator.hpp"

namespace zuno {

// The migration steps of local.db, registered in order:
// "v1", "v2_object_sync_foundation", "v3_object_records_present_mask",
// "v4_object_records_physical_delete", "v5_media_tasks",
// "v6_outbox_messages", "v7_outbox_message_details", "v8_peer_keys_and_message_seals",
// "v9_conversation_list_order_index", "v10_key_notices_and_group_members",
// "v11_device_conversation_marks_and_left_groups", "v12_own_bodies_and_unopened_bodies",
// "v13_conversation_made_times", "v14_seals_per_store_and_sent_bodies".
sql::Migrator localDatabaseMigrator();

} // namespace zuno

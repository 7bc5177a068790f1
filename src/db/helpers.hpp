#pragma once
// Settings store, public ids, the clock and the outbox writer. Each runs on the connection
// its caller holds under the DbState lock; none locks or opens a transaction itself.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pos::db {

// Absent when there is no row, when the value is NULL, or when the statement fails.
std::optional<std::string> read_setting(sqlite3* db, std::string_view key);
Result<void> write_setting(sqlite3* db, std::string_view key, std::string_view value);

// Random version-4 UUID, 36 lower-case characters, from the system's secure random source.
std::string new_pid();

// UTC instant as RFC 3339 with "+00:00" and the shortest exact fraction (none, 3, 6 or 9 digits).
std::string format_rfc3339(int64_t unix_seconds, uint32_t nanos);
std::string now_rfc3339();
int64_t unix_now();

// One "create" row of the outbox; `data` is stored as given, and the item is stamped
// `created_at`, else now.
Result<int64_t> queue_sync_create(sqlite3* db, std::string_view entity_type, int64_t entity_id,
                                  std::string_view data, std::optional<std::string_view> created_at = std::nullopt);

// Whether the order already has a line of that exact product name; a failing check says no.
bool order_item_exists(sqlite3* db, int64_t order_id, std::string_view product_name);

}  // namespace pos::db

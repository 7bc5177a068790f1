/*
 * Settings and sync queue rows are read and written through the caller's connection, beside
 * generators for random ids and UTC timestamps. now_rfc3339 passes the system clock's seconds and
 * nanoseconds to format_rfc3339, and queue_sync_create takes its stamp from there when given none.
 * The two lookups fold a failed statement into an empty or false answer, while the two writers
 * return the error.
 */
#include "db/helpers.hpp"

#include <sys/random.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "db/sqlite.hpp"

namespace pos::db {

std::optional<std::string> read_setting(sqlite3* db, std::string_view key) {
  auto st = first_row(db, "SELECT value FROM settings WHERE key = ?1", key);
  if (!st) return std::nullopt;
  auto v = st->opt_text(0);
  if (!v) return std::nullopt;
  return std::move(*v);
}

Result<void> write_setting(sqlite3* db, std::string_view key, std::string_view value) {
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, "INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)"));
  st.bind(1, key).bind(2, value);
  POS_TRY(st.exec());
  return {};
}

std::string new_pid() {
  unsigned char b[16];
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted, so the loop asks again for the
  // rest until all 16 are filled.
  while (got < sizeof b) {
    ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  // The high nibble becomes the version, 4: 0xab turns into 0x4b.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  // The top two bits become binary 10, the RFC variant: 0xff turns into 0xbf.
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  static const char* hex = "0123456789abcdef";
  std::string s;
  s.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
    s.push_back(hex[b[i] >> 4]);
    s.push_back(hex[b[i] & 0xf]);
  }
  return s;
}

std::string format_rfc3339(int64_t unix_seconds, uint32_t nanos) {
  time_t t = static_cast<time_t>(unix_seconds);
  struct tm tm {};
  gmtime_r(&t, &tm);
  char buf[48];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900,
                        tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string s(buf, static_cast<size_t>(n));
  if (nanos != 0) {
    // The coarsest unit that divides evenly wins: 250000000 gives ".250", 1500000 gives ".001500"
    // and 1500 gives ".000001500". nanos must stay below one second, or the fraction gains digits.
    if (nanos % 1000000 == 0) n = std::snprintf(buf, sizeof buf, ".%03u", nanos / 1000000);
    else if (nanos % 1000 == 0) n = std::snprintf(buf, sizeof buf, ".%06u", nanos / 1000);
    else n = std::snprintf(buf, sizeof buf, ".%09u", nanos);
    s.append(buf, static_cast<size_t>(n));
  }
  s.append("+00:00");
  return s;
}

std::string now_rfc3339() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return format_rfc3339(ts.tv_sec, static_cast<uint32_t>(ts.tv_nsec));
}

int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Result<int64_t> queue_sync_create(sqlite3* db, std::string_view entity_type, int64_t entity_id,
                                  std::string_view data, std::optional<std::string_view> created_at) {
  // A named local, because the view bound below points into it and must outlive the statement's
  // run.
  const std::string now = created_at ? std::string() : now_rfc3339();
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
      "INSERT INTO sync_queue (action, entity_type, entity_id, data, created_at) "
      "VALUES ('create', ?1, ?2, ?3, ?4)"));
  st.bind(1, entity_type).bind(2, entity_id).bind(3, data).bind(4, created_at.value_or(now));
  return st.exec();
}

bool order_item_exists(sqlite3* db, int64_t order_id, std::string_view product_name) {
  return first_row(db, "SELECT 1 FROM order_items WHERE order_id = ?1 AND product_name = ?2", order_id, product_name)
      .has_value();
}

}  // namespace pos::db

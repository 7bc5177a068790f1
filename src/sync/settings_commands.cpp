/*
 * Command bodies that read and write the settings table and count the rows of sync_queue. The
 * database lock taken at the start of a body is held until it returns, so a body must not call
 * anything that takes that lock again.
 */
#include "sync/settings_commands.hpp"

#include "backend/backend.hpp"
#include "db/helpers.hpp"
#include "db/record_rows.hpp"
#include "db/sqlite.hpp"
#include "db/state.hpp"
#include "json/records.hpp"
#include "json/rows.hpp"

namespace pos::sync {

Result<std::vector<Setting>> get_settings(CommandContext& ctx) {
  auto g = ctx.db.lock();
  // Built on the first call and reused; the column list comes from Setting, as does the reader, so
  // the two stay in step.
  static const std::string sql = "SELECT " + db::columns<Setting>() + " FROM settings";
  POS_TRY_ASSIGN(db::Stmt st, db::Stmt::prepare(g.conn(), sql));
  return json::collect_rows<Setting>(st, db::read_fields<Setting>);
}

Result<std::optional<std::string>> get_setting(CommandContext& ctx, std::string key) {
  auto g = ctx.db.lock();
  POS_TRY_ASSIGN(db::Stmt st, db::Stmt::prepare(g.conn(), "SELECT value FROM settings WHERE key = ?1"));
  st.bind(1, key);
  POS_TRY_ASSIGN(bool row, st.step());
  if (!row) return std::optional<std::string>{};
  // A stored NULL is unreadable as text; only a missing row answers null.
  POS_TRY_ASSIGN(std::string v, st.text(0));
  return std::optional<std::string>(std::move(v));
}

Result<void> save_setting(CommandContext& ctx, std::string key, std::string value) {
  auto g = ctx.db.lock();
  return db::write_setting(g.conn(), key, value);
}

Result<int64_t> get_pending_sync_count(CommandContext& ctx) {
  auto g = ctx.db.lock();
  // COUNT(*) gives one row even on an empty table, so an empty outbox answers 0 and not a missing
  // row.
  return db::single_row(g.conn(), "SELECT COUNT(*) FROM sync_queue", [](const db::Stmt& st) { return st.i64(0); });
}

Result<std::string> get_backend_url(CommandContext& ctx) {
  auto g = ctx.db.lock();
  return backend::backend_base_url(g.conn());
}

}  // namespace pos::sync

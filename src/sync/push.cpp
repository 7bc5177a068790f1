#include "sync/push.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/backend.hpp"
#include "backend/http.hpp"
#include "backend/text.hpp"
#include "base/log.hpp"
#include "db/sqlite.hpp"
#include "db/state.hpp"

namespace pos::sync {

using db::Stmt;
using namespace std::chrono_literals;

namespace {

std::atomic<std::chrono::milliseconds::rep> g_push_timeout_ms{std::chrono::milliseconds(10s).count()};

// The one push at a time of this process (there is one database per process).
std::mutex g_push;

struct QueueItem {
  int64_t id = 0;
  std::string action;
  std::string entity_type;
  int64_t entity_id = 0;
  std::string data;
};

Result<std::vector<QueueItem>> read_batch(sqlite3* db) {
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
      "SELECT id, action, entity_type, entity_id, data FROM sync_queue ORDER BY created_at ASC LIMIT 50"));
  std::vector<QueueItem> out;
  for (;;) {
    POS_TRY_ASSIGN(bool row, st.step());
    if (!row) break;
    QueueItem it;
    POS_TRY_ASSIGN(it.id, st.i64(0));
    POS_TRY_ASSIGN(it.action, st.text(1));
    POS_TRY_ASSIGN(it.entity_type, st.text(2));
    POS_TRY_ASSIGN(it.entity_id, st.i64(3));
    POS_TRY_ASSIGN(it.data, st.text(4));
    out.push_back(std::move(it));
  }
  return out;
}

// The table whose row gives an item of this kind its pid; none for other kinds.
const char* pid_table(const std::string& entity_type) {
  if (entity_type == "customer") return "customers";
  if (entity_type == "return") return "returns";
  if (entity_type == "order") return "orders";
  return nullptr;
}

std::optional<std::string> local_pid(sqlite3* db, const char* table, int64_t id) {
  auto st = Stmt::prepare(db, std::string("SELECT pid FROM ") + table + " WHERE id = ?1");
  if (!st) return std::nullopt;
  st->bind(1, id);
  auto row = st->step();
  if (!row || !*row || st->column_type(0) != SQLITE_TEXT) return std::nullopt;
  auto pid = st->text(0);
  if (!pid) return std::nullopt;
  return std::move(*pid);
}

void fill_pid(DbState& state, const QueueItem& item, nlohmann::json& body) {
  if (body.is_object()) {
    auto it = body.find("pid");
    if (it != body.end() && it->is_string()) return;
  }
  const char* table = pid_table(item.entity_type);
  if (!table) return;
  std::optional<std::string> pid;
  {
    auto g = state.lock();
    pid = local_pid(g.conn(), table, item.entity_id);
  }
  if (pid && body.is_object()) body["pid"] = std::move(*pid);
}

void mark_accepted(DbState& state, const QueueItem& item) {
  auto g = state.lock();
  if (auto st = Stmt::prepare(g.conn(), "DELETE FROM sync_queue WHERE id = ?1")) {
    st->bind(1, item.id);
    (void)st->exec();
  }
  if (item.entity_type == "order") {
    if (auto st = Stmt::prepare(g.conn(), "UPDATE orders SET synced = 1 WHERE id = ?1")) {
      st->bind(1, item.entity_id);
      (void)st->exec();
    }
  }
}

}  // namespace

void write(json::Out& o, const SyncPushResult& r) {
  o.begin_object();
  json::field(o, "failed", r.failed);
  json::field(o, "synced", r.synced);
  o.end_object();
}

Result<SyncPushResult> process_sync_queue(DbState& state, const std::function<bool()>& keep_going) {
  std::lock_guard one_at_a_time(g_push);
  std::vector<QueueItem> batch;
  {
    auto g = state.lock();
    POS_TRY_ASSIGN(batch, read_batch(g.conn()));
  }
  SyncPushResult result;
  if (batch.empty()) return result;

  POS_TRY_ASSIGN(backend::TokenPair token, backend::get_backend_token(state));
  std::string base = token.base_url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  backend::HttpClient client({.timeout = std::chrono::milliseconds(g_push_timeout_ms.load())});

  for (const QueueItem& item : batch) {
    if (keep_going && !keep_going()) break;
    std::string url = base + "/api/sync/" + item.entity_type + "/" + item.action + "/" +
                      std::to_string(item.entity_id);
    auto body = nlohmann::json::parse(item.data, nullptr, false);
    if (body.is_discarded()) body = nullptr;
    fill_pid(state, item, body);

    backend::HttpRequest req;
    req.method = "POST";
    req.url = std::move(url);
    req.headers = {{"Authorization", "Bearer " + token.token}, {"Content-Type", "application/json"}};
    req.body = json::to_text(body);
    auto sent = client.send(req);
    if (!sent) {
      app_log().warn("Sync network error for queue item id {} ({}/{}/{}): {}", item.id, item.entity_type,
                     item.action, item.entity_id, sent.error());
      ++result.failed;
      continue;
    }
    if (!backend::is_success(*sent)) {
      app_log().warn("Sync failed for queue item id {} ({}/{}/{}): HTTP {} - {}", item.id, item.entity_type,
                     item.action, item.entity_id, backend::status_display(sent->status),
                     backend::redact(backend::utf8_lossy(sent->body), token.token));
      ++result.failed;
      continue;
    }
    app_log().info("Synced queue item id {} ({}/{}/{})", item.id, item.entity_type, item.action, item.entity_id);
    mark_accepted(state, item);
    ++result.synced;
  }
  return result;
}

void set_push_timeout(std::chrono::milliseconds timeout) { g_push_timeout_ms.store(timeout.count()); }

Result<SyncPushResult> sync_with_server(CommandContext& ctx) { return process_sync_queue(ctx.db); }

}  // namespace pos::sync

#include "sync/push.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/backend.hpp"
#include "backend/http.hpp"
#include "backend/secrets.hpp"
#include "backend/text.hpp"
#include "base/ascii.hpp"
#include "base/log.hpp"
#include "db/helpers.hpp"
#include "db/record_rows.hpp"
#include "db/sqlite.hpp"
#include "db/state.hpp"
#include "json/json_read.hpp"
#include "json/rows.hpp"
#include "sync/push_lock.hpp"

namespace pos::sync {

using db::Stmt;
using namespace std::chrono_literals;

namespace {

std::atomic<std::chrono::milliseconds::rep> g_push_timeout_ms{std::chrono::milliseconds(10s).count()};

// The pushes of one database: one runs at a time, and one asked for meanwhile shares its
// outcome rather than queueing a whole push of its own behind it.
struct PushTurn {
  std::mutex mu;
  std::condition_variable done;
  bool running = false;
  uint64_t finished = 0;
  std::optional<Result<SyncPushResult>> last;
  std::atomic<bool> stopped{false};
  // The file whose lock keeps out other processes' pushes; read by the running push alone.
  std::optional<std::string> lock_path;
};

// A stored key that is no text counts as none: the item gets a new one before it goes out.
Result<std::optional<std::string>> key_if_text(const Stmt& st, int col) {
  if (st.column_type(col) != SQLITE_TEXT) return std::optional<std::string>{};
  POS_TRY_ASSIGN(std::string key, st.text(col));
  return std::optional<std::string>(std::move(key));
}

// A row of sync_queue.
struct QueueItem {
  int64_t id = 0;
  std::string action;
  std::string entity_type;
  int64_t entity_id = 0;
  std::string data;
  std::optional<std::string> key;

  static constexpr auto fields() {
    using Q = QueueItem;
    return std::tuple{Field{"id", &Q::id},
                      Field{"action", &Q::action},
                      Field{"entity_type", &Q::entity_type},
                      Field{"entity_id", &Q::entity_id},
                      Field{"data", &Q::data},
                      Field{"idempotency_key", &Q::key, {}, key_if_text}};
  }
};

Result<std::vector<QueueItem>> read_batch(sqlite3* db) {
  static const std::string sql =
      "SELECT " + db::columns<QueueItem>() + " FROM sync_queue ORDER BY created_at ASC LIMIT ?1";
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, sql));
  st.bind(1, kPushBatch);
  return json::collect_rows<QueueItem>(st, db::read_fields<QueueItem>);
}

// Every item carries one key from its first request on, so that a backend can drop a repeat
// (an answer lost to a time-out, a till killed before its delete). It is stored before
// anything is sent: a key made afresh for each attempt would be no key at all. Row ids are
// reused once the newest row is gone, so the key is a random one of its own. A key is stored
// only where none is, and read back: the one stored first is the item's, whoever stored it.
Result<void> give_keys(sqlite3* db, std::vector<QueueItem>& batch) {
  bool missing = false;
  for (const QueueItem& it : batch) missing = missing || !it.key;
  if (!missing) return {};
  POS_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(db));
  POS_TRY_ASSIGN(Stmt store, Stmt::prepare(db,
      "UPDATE sync_queue SET idempotency_key = ?1 WHERE id = ?2 "
      "AND (idempotency_key IS NULL OR typeof(idempotency_key) <> 'text')"));
  POS_TRY_ASSIGN(Stmt stored, Stmt::prepare(db, "SELECT idempotency_key FROM sync_queue WHERE id = ?1"));
  std::vector<int64_t> gone;
  for (QueueItem& it : batch) {
    if (it.key) continue;
    store.bind(1, db::new_pid()).bind(2, it.id);
    POS_TRY(store.exec());
    sqlite3_reset(store.raw());
    stored.bind(1, it.id);
    POS_TRY_ASSIGN(bool row, stored.step());
    if (!row) {
      gone.push_back(it.id);  // taken out of the outbox since the batch was read
    } else {
      POS_TRY_ASSIGN(it.key, key_if_text(stored, 0));
      if (!it.key) return err("queue item " + std::to_string(it.id) + " keeps no idempotency key");
    }
    sqlite3_reset(stored.raw());
  }
  POS_TRY(tx.commit());
  std::erase_if(batch, [&](const QueueItem& it) { return std::find(gone.begin(), gone.end(), it.id) != gone.end(); });
  return {};
}

// The table whose row gives an item of this kind its pid; none for other kinds.
const char* pid_table(const std::string& entity_type) {
  if (entity_type == "customer") return "customers";
  if (entity_type == "return") return "returns";
  if (entity_type == "order") return "orders";
  return nullptr;
}

std::optional<std::string> local_pid(sqlite3* db, const char* table, int64_t id) {
  auto st = db::first_row(db, std::string("SELECT pid FROM ") + table + " WHERE id = ?1", id);
  if (!st || st->column_type(0) != SQLITE_TEXT) return std::nullopt;
  auto pid = st->text(0);
  if (!pid) return std::nullopt;
  return std::move(*pid);
}

void fill_pid(DbState& state, const QueueItem& item, nlohmann::json& body) {
  if (json::text_member(body, "pid")) return;
  const char* table = pid_table(item.entity_type);
  if (!table) return;
  std::optional<std::string> pid;
  {
    auto g = state.lock();
    pid = local_pid(g.conn(), table, item.entity_id);
  }
  if (pid && body.is_object()) body["pid"] = std::move(*pid);
}

// Both or neither: an item left behind goes out again under its key.
Result<void> mark_accepted(DbState& state, const QueueItem& item) {
  auto g = state.lock();
  POS_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(g.conn()));
  {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(), "DELETE FROM sync_queue WHERE id = ?1"));
    st.bind(1, item.id);
    POS_TRY(st.exec());
  }
  if (item.entity_type == "order") {
    POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(), "UPDATE orders SET synced = 1 WHERE id = ?1"));
    st.bind(1, item.entity_id);
    POS_TRY(st.exec());
  }
  return tx.commit();
}

// A 2xx is the backend's only when it reads as one: a captive portal or a proxy answers 200
// with a page of its own, and the item would be taken for delivered. Why not, or nothing.
std::optional<std::string> not_the_backends_answer(const backend::HttpResponse& r) {
  const std::string type = ascii_lower(r.content_type);
  if (type.find("html") != std::string::npos) return "an HTML page (" + r.content_type + ")";
  if (blank(r.body)) return std::nullopt;
  if (r.body.find('\0') == std::string::npos && nlohmann::json::accept(r.body)) return std::nullopt;
  return "a body that is not JSON (" + (r.content_type.empty() ? std::string("no content type") : r.content_type) +
         ")";
}

// The start of an answer's body for the log.
std::string excerpt(const std::string& body, const std::string& token) {
  constexpr size_t kMax = 200;
  std::string text = backend::utf8_lossy(body.size() > kMax ? body.substr(0, kMax) : body);
  if (body.size() > kMax) text += "...";
  return backend::mask_secrets(backend::redact(std::move(text), token));
}

// Reads the oldest waiting items and gives each its key; none when the outbox is empty.
Result<std::vector<QueueItem>> next_batch(DbState& state) {
  auto g = state.lock();
  POS_TRY_ASSIGN(std::vector<QueueItem> batch, read_batch(g.conn()));
  if (!batch.empty()) POS_TRY(give_keys(g.conn(), batch));
  return batch;
}

// One request per item, in order; counts into `result`. True when every item of the batch
// was delivered.
Result<bool> send_batch(DbState& state, backend::HttpClient& client, const backend::TokenPair& token,
                        const std::string& base, const std::vector<QueueItem>& batch, SyncPushResult& result,
                        const std::function<bool()>& go_on) {
  bool whole = true;
  for (const QueueItem& item : batch) {
    if (!go_on()) return false;
    std::string url = base + "/api/sync/" + item.entity_type + "/" + item.action + "/" +
                      std::to_string(item.entity_id);
    auto body = nlohmann::json::parse(item.data, nullptr, false);
    if (body.is_discarded()) body = nullptr;
    fill_pid(state, item, body);

    backend::HttpRequest req;
    req.method = "POST";
    req.url = std::move(url);
    req.headers = {{"Authorization", "Bearer " + token.token},
                   {"Content-Type", "application/json"},
                   {"Idempotency-Key", *item.key}};
    req.body = json::to_text(body);
    auto sent = client.send(req);
    // A backend that does not answer one item will not answer the next: the rest wait for
    // the next round instead of a time-out each.
    if (!sent || sent->body_error) {
      app_log().warn("Sync network error for queue item id {} ({}/{}/{}): {}", item.id, item.entity_type,
                     item.action, item.entity_id, sent ? *sent->body_error : sent.error());
      ++result.failed;
      return false;
    }
    if (!backend::is_success(*sent)) {
      app_log().warn("Sync failed for queue item id {} ({}/{}/{}): HTTP {} - {}", item.id, item.entity_type,
                     item.action, item.entity_id, backend::status_display(sent->status),
                     backend::utf8_lossy(sent->body));
      ++result.failed;
      whole = false;
      continue;
    }
    if (auto why = not_the_backends_answer(*sent)) {
      app_log().warn("Sync failed for queue item id {} ({}/{}/{}): HTTP {} is not the backend's answer, {}: {}",
                     item.id, item.entity_type, item.action, item.entity_id, backend::status_display(sent->status),
                     *why, excerpt(sent->body, token.token));
      ++result.failed;
      whole = false;
      continue;
    }
    app_log().info("Synced queue item id {} ({}/{}/{})", item.id, item.entity_type, item.action, item.entity_id);
    if (auto marked = mark_accepted(state, item); !marked) {
      // Reported, not counted as synced: the item is still queued and goes out again.
      app_log().warn("Sync of queue item id {} ({}/{}/{}) was accepted but stays queued: {}", item.id,
                     item.entity_type, item.action, item.entity_id, marked.error());
      return std::move(marked).take_error();
    }
    ++result.synced;
  }
  return whole;
}

Result<SyncPushResult> push_once(DbState& state, PushTurn& turn, const std::function<bool()>& keep_going) {
  auto go_on = [&] { return !turn.stopped.load() && (!keep_going || keep_going()); };
  if (!turn.lock_path) {
    auto g = state.lock();
    turn.lock_path = push_lock_path(g.conn());
  }
  // Another process's push may take as long as a whole batch's time-outs before it ends.
  const auto patience = std::chrono::milliseconds(g_push_timeout_ms.load()) * kPushBatch;
  const PushTurnLock held = take_push_lock(*turn.lock_path, patience, go_on);
  SyncPushResult result;
  switch (held.outcome) {
    case PushTurnOutcome::Held:
    case PushTurnOutcome::WithoutLock:
      break;
    case PushTurnOutcome::Stopped:
      return result;
    case PushTurnOutcome::BusyElsewhere:
      return err(kPushElsewhereText);
  }
  POS_TRY_ASSIGN(std::vector<QueueItem> batch, next_batch(state));
  if (batch.empty()) return result;

  POS_TRY_ASSIGN(backend::TokenPair token, backend::get_backend_token(state));
  std::string base = token.base_url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // A stop does not wait for the backend: the request under way ends with it.
  backend::HttpClient client({.timeout = std::chrono::milliseconds(g_push_timeout_ms.load()),
                              .cancelled = [&] { return !go_on(); }});
  // Batch after batch while each goes out whole, so that what waited through an outage leaves
  // in one push; a failure, a stop or an empty outbox ends it, oldest items always first.
  for (;;) {
    POS_TRY_ASSIGN(bool whole, send_batch(state, client, token, base, batch, result, go_on));
    if (!whole || !go_on()) return result;
    POS_TRY_ASSIGN(batch, next_batch(state));
    if (batch.empty()) return result;
  }
}

}  // namespace

Result<SyncPushResult> process_sync_queue(DbState& state, const std::function<bool()>& keep_going) {
  PushTurn& turn = state.derived<PushTurn>();
  std::unique_lock lk(turn.mu);
  if (turn.running) {
    const uint64_t seen = turn.finished;
    turn.done.wait(lk, [&] { return turn.finished != seen; });
    return *turn.last;
  }
  if (turn.stopped) return err(kStoppedText);
  turn.running = true;
  lk.unlock();
  struct Finish {
    PushTurn& turn;
    std::optional<Result<SyncPushResult>> outcome;
    ~Finish() {
      std::lock_guard l(turn.mu);
      turn.last = outcome ? std::move(outcome) : std::optional<Result<SyncPushResult>>(err("push ended abnormally"));
      turn.running = false;
      ++turn.finished;
      turn.done.notify_all();
    }
  } finish{turn, std::nullopt};
  finish.outcome = push_once(state, turn, keep_going);
  return *finish.outcome;
}

void stop_sync(DbState& state) { state.derived<PushTurn>().stopped = true; }

bool sync_stopped(DbState& state) { return state.derived<PushTurn>().stopped; }

void set_push_timeout(std::chrono::milliseconds timeout) { g_push_timeout_ms.store(timeout.count()); }

Result<SyncPushResult> sync_with_server(CommandContext& ctx) { return process_sync_queue(ctx.db); }

}  // namespace pos::sync

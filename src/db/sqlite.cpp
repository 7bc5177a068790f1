/*
 * Runs SQLite through Stmt and keeps prepared statements for reuse, by connection and then by
 * exact text. Stmt::prepare takes an idle kept statement under g_mu, or compiles one outside the
 * lock and then stores it; release, called by the destructor and by move assignment, hands it
 * back. A failed bind is only remembered, and the next step reports it. close empties the
 * connection's cache before closing, and leaves statements still out to the Stmt holding them.
 */
#include "db/sqlite.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "base/log.hpp"
#include "base/utf8.hpp"

namespace pos::db {

namespace {

// Set before the library's first use: the allocation statistics would take a lock of their
// own around every allocation of every statement, and nothing here reads them.
const int kLibraryConfigured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

}  // namespace


std::string errmsg(sqlite3* db) {
  // Copied into a string at once, since SQLite may overwrite this buffer at the next call on the
  // connection.
  const char* m = sqlite3_errmsg(db);
  return m ? m : "unknown database error";
}

const char* cashier_text(int rc) {
  // The low byte is the primary code, so extended codes share its text: 517 (SQLITE_BUSY_SNAPSHOT)
  // & 0xff is 5, SQLITE_BUSY.
  switch (rc & 0xff) {
    case SQLITE_FULL:
      return "Az adatbázis nem menthető: megtelt a lemez. Szabadítson fel helyet a gépen (például törölje a "
             "felesleges fájlokat), majd próbálja újra.";
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return "Az adatbázis nem írható: az adatmappa vagy a pos.db csak olvasható. Kérje meg a rendszergazdát, "
             "hogy adjon írási jogot a mappára, majd indítsa újra a programot.";
    case SQLITE_IOERR:
      return "Az adatbázis olvasása vagy írása nem sikerült (lemezhiba). Ellenőrizze a lemezt és a szabad helyet, "
             "majd próbálja újra; ha ismétlődik, értesítse a rendszergazdát.";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "Az adatbázist most egy másik művelet vagy program használja. Várjon néhány másodpercet, majd "
             "próbálja újra.";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return "Az adatbázis fájlja sérült. Ne rögzítsen több eladást, és értesítse a rendszergazdát; a részletek "
             "a naplóban vannak.";
    case SQLITE_CANTOPEN:
      return "Az adatbázis fájlja nem nyitható meg. Ellenőrizze, hogy az adatmappa megvan és írható, majd "
             "indítsa újra a programot.";
    default:
      return nullptr;
  }
}

std::string error_text(sqlite3* db, int rc, const char* detail) {
  std::string original = detail ? std::string(detail) : errmsg(db);
  const char* text = cashier_text(rc);
  if (!text) return original;
  app_log().error("Database error {}: {}", rc, original);
  return text;
}

const char* type_name(int t) {
  switch (t) {
    case SQLITE_NULL: return "Null";
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    default: return "Blob";
  }
}

namespace {

Result<sqlite3_stmt*> prepare_fresh(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st, nullptr);
  if (rc != SQLITE_OK) {
    // The message and the offset are both read before another call on the connection can replace
    // them.
    std::string m = error_text(db, rc);
    int offset = sqlite3_error_offset(db);
    sqlite3_finalize(st);
    // A syntax fault names the statement and where in it the fault lies.
    if ((rc & 0xff) == SQLITE_ERROR && offset >= 0) {
      m += " in " + std::string(sql) + " at offset " + std::to_string(offset);
    }
    return err(std::move(m));
  }
  return st;
}

// Together with std::equal_to<> this lets find take a string_view, so a cache hit builds no
// std::string.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Enough for every fixed statement of the till; texts built at run time beyond that push out
// the one used longest ago.
constexpr size_t kKeptPerConnection = 256;

// The slots sit behind unique_ptr because each Stmt holds a raw Slot pointer. clock rises by one
// at each release of a kept statement, so a larger last_use means more recent use.
struct Cache {
  std::unordered_map<std::string, std::unique_ptr<Stmt::Slot>, TextHash, std::equal_to<>> slots;
  uint64_t clock = 0;
};

// Guards the registry and every slot's state; SQLite work runs outside it where it can.
std::mutex g_mu;
// Keyed by address, so an entry must go when its connection closes: a later connection may get the
// same address and would find statements that are not its own.
std::unordered_map<sqlite3*, std::unique_ptr<Cache>> g_caches;

}  // namespace

struct Stmt::Slot {
  sqlite3_stmt* st = nullptr;
  // Points at the map's own key, which stays put when the map rehashes; null once the slot is an
  // orphan.
  const std::string* text = nullptr;
  bool in_use = false;
  bool orphan = false;  // its connection was closed while it was out: the Stmt finalises it
  uint64_t last_use = 0;
};

Result<Stmt> Stmt::prepare(sqlite3* db, std::string_view sql) {
  {
    std::lock_guard<std::mutex> l(g_mu);
    auto c = g_caches.find(db);
    if (c != g_caches.end()) {
      auto it = c->second->slots.find(sql);
      // One that is out already (the same text open twice at once) leaves this use its own.
      if (it != c->second->slots.end() && !it->second->in_use) {
        Slot* slot = it->second.get();
        // Set before the lock goes, so no other thread can take the same statement. It needs no
        // reset here, because release did that before marking it idle.
        slot->in_use = true;
        return Stmt(db, slot->st, slot);
      }
    }
  }
  POS_TRY_ASSIGN(sqlite3_stmt * st, prepare_fresh(db, sql));
  {
    std::lock_guard<std::mutex> l(g_mu);
    auto& cache = g_caches[db];
    if (!cache) cache = std::make_unique<Cache>();
    // Looked up again because the text may be out in another Stmt, or stored by another thread
    // while the lock was off. The null slot makes release finalise this one after its use.
    if (cache->slots.find(sql) != cache->slots.end()) return Stmt(db, st, nullptr);
    if (cache->slots.size() >= kKeptPerConnection) {
      auto oldest = cache->slots.end();
      for (auto it = cache->slots.begin(); it != cache->slots.end(); ++it) {
        // Only idle statements compete, and the smallest last_use loses: of 7, 3 and 9 the one
        // with 3 goes.
        if (!it->second->in_use && (oldest == cache->slots.end() || it->second->last_use < oldest->second->last_use)) {
          oldest = it;
        }
      }
      // With all 256 out nothing can be pushed out, so the new statement serves this use only.
      if (oldest == cache->slots.end()) return Stmt(db, st, nullptr);
      // A Slot does not finalise its statement when destroyed, so this must come before the erase.
      sqlite3_finalize(oldest->second->st);
      cache->slots.erase(oldest);
    }
    auto slot = std::make_unique<Slot>();
    slot->st = st;
    slot->in_use = true;
    Slot* raw = slot.get();
    auto it = cache->slots.emplace(std::string(sql), std::move(slot));
    raw->text = &it.first->first;
    return Stmt(db, st, raw);
  }
}

void Stmt::release() {
  // A Stmt that was moved from holds null here and gives nothing back.
  if (!st_) return;
  if (!slot_) {
    sqlite3_finalize(st_);
  } else {
    // Both calls come before in_use is cleared, since another thread may take the statement from
    // then on. Reset alone would leave the old bindings in place.
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    std::unique_lock<std::mutex> l(g_mu);
    // close has already let go of an orphan's slot, so this Stmt is its sole owner and frees both
    // the statement and the slot.
    if (slot_->orphan) {
      l.unlock();
      sqlite3_finalize(st_);
      delete slot_;
    } else {
      slot_->in_use = false;
      if (auto c = g_caches.find(db_); c != g_caches.end()) slot_->last_use = ++c->second->clock;
    }
  }
  st_ = nullptr;
  slot_ = nullptr;
}

void close(sqlite3* db) {
  if (!db) return;
  std::unique_ptr<Cache> cache;
  {
    std::lock_guard<std::mutex> l(g_mu);
    auto c = g_caches.find(db);
    if (c != g_caches.end()) {
      cache = std::move(c->second);
      g_caches.erase(c);
      for (auto& [text, slot] : cache->slots) {
        if (slot->in_use) {
          slot->orphan = true;
          // The key it points at dies with the cache; step checks for null before it prepares the
          // text afresh.
          slot->text = nullptr;
          (void)slot.release();
        } else {
          sqlite3_finalize(slot->st);
        }
      }
    }
  }
  // Statements still out do not make this fail: SQLite puts off the real close until the last of
  // them is finalised.
  sqlite3_close_v2(db);
}

Stmt& Stmt::operator=(Stmt&& o) noexcept {
  if (this != &o) {
    // Gives back the statement held so far before its pointers are overwritten.
    release();
    db_ = o.db_;
    st_ = o.st_;
    slot_ = o.slot_;
    bind_rc_ = o.bind_rc_;
    stepped_ = o.stepped_;
    o.st_ = nullptr;
    o.slot_ = nullptr;
  }
  return *this;
}

Stmt::~Stmt() { release(); }

Stmt& Stmt::bind(int idx, int64_t v) {
  int rc = sqlite3_bind_int64(st_, idx, v);
  // The first failure stays, so calls can be chained unchecked. Nothing clears it later: this Stmt
  // then fails at every step.
  if (bind_rc_ == SQLITE_OK) bind_rc_ = rc;
  return *this;
}
Stmt& Stmt::bind(int idx, double v) {
  int rc = sqlite3_bind_double(st_, idx, v);
  if (bind_rc_ == SQLITE_OK) bind_rc_ = rc;
  return *this;
}
Stmt& Stmt::bind(int idx, std::string_view v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go before the step. A
  // view whose pointer is null binds NULL, not an empty text.
  int rc = sqlite3_bind_text64(st_, idx, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (bind_rc_ == SQLITE_OK) bind_rc_ = rc;
  return *this;
}
Stmt& Stmt::bind_null(int idx) {
  int rc = sqlite3_bind_null(st_, idx);
  if (bind_rc_ == SQLITE_OK) bind_rc_ = rc;
  return *this;
}

Result<bool> Stmt::step() {
  if (bind_rc_ != SQLITE_OK) return err(sqlite3_errstr(bind_rc_));
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
    stepped_ = true;
    return rc == SQLITE_ROW;
  }
  std::string m = error_text(db_, rc);
  // A kept statement whose table has gone since it was kept fails here, not in prepare: it
  // answers what preparing its text afresh answers.
  if (slot_ && slot_->text && !stepped_ && (rc & 0xff) == SQLITE_ERROR) {
    auto fresh = prepare_fresh(db_, *slot_->text);
    if (!fresh) return err(fresh.error());
    // The text compiles after all, so the fault lies elsewhere and the step's own message is
    // answered.
    sqlite3_finalize(*fresh);
  }
  return err(std::move(m));
}

Result<void> Stmt::expect_row() {
  POS_TRY_ASSIGN(bool row, step());
  if (!row) return err(kNoRows);
  return {};
}

Result<int64_t> returned_id(Stmt& st) {
  auto row = st.expect_row();
  Result<int64_t> id = row ? st.i64(0) : Result<int64_t>(std::move(row).take_error());
  // Comes after the id is read, because a reset discards the row.
  sqlite3_reset(st.raw());
  return id;
}

Result<int64_t> Stmt::exec() {
  for (;;) {
    POS_TRY_ASSIGN(bool row, step());
    if (!row) break;
  }
  // SQLite counts the latest INSERT, UPDATE or DELETE on the connection, so after a statement of
  // another kind this is still the earlier one's count.
  return static_cast<int64_t>(sqlite3_changes64(db_));
}

Error Stmt::type_error(int col) const {
  const char* name = sqlite3_column_name(st_, col);
  return err(std::string("Invalid column type ") + type_name(column_type(col)) + " at index: " +
             std::to_string(col) + ", name: " + (name ? name : ""));
}

Result<int64_t> Stmt::i64(int col) const {
  // Checked first because SQLite would convert silently: the text 'abc' would read as 0.
  if (column_type(col) != SQLITE_INTEGER) return type_error(col);
  return static_cast<int64_t>(sqlite3_column_int64(st_, col));
}

Result<double> Stmt::f64(int col) const {
  int t = column_type(col);
  if (t == SQLITE_FLOAT) return sqlite3_column_double(st_, col);
  if (t == SQLITE_INTEGER) return static_cast<double>(sqlite3_column_int64(st_, col));
  return type_error(col);
}

Result<bool> Stmt::boolean(int col) const {
  if (column_type(col) != SQLITE_INTEGER) return type_error(col);
  // Any integer but 0 is true, so 2 and -1 are too.
  return sqlite3_column_int64(st_, col) != 0;
}

std::string utf8_fault(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const Utf8Sequence q = utf8_sequence(s, i);
    if (q.cut) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
    if (q.length == 0) {
      // A sequence with no fitting byte is still reported as one byte long.
      return "invalid utf-8 sequence of " + std::to_string(std::max<size_t>(q.fitting, 1)) + " bytes from index " +
             std::to_string(i);
    }
    i += q.length;
  }
  return {};
}

Result<std::string_view> Stmt::text_view(int col) const {
  if (column_type(col) != SQLITE_TEXT) return type_error(col);
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
  // The length is asked for after the text, so that it counts the bytes of the UTF-8 form just
  // fetched.
  std::string_view v(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st_, col)));
  if (std::string fault = utf8_fault(v); !fault.empty()) {
    return err("Conversion error from type Text at index: " + std::to_string(col) + ", " + fault);
  }
  return v;
}

Result<std::string> Stmt::text(int col) const {
  POS_TRY_ASSIGN(std::string_view v, text_view(col));
  return std::string(v);
}

Result<std::optional<int64_t>> Stmt::opt_i64(int col) const {
  // Tested before the strict read, which would refuse NULL as a wrong type.
  if (is_null(col)) return std::optional<int64_t>{};
  POS_TRY_ASSIGN(int64_t v, i64(col));
  return std::optional<int64_t>(v);
}

Result<std::optional<double>> Stmt::opt_f64(int col) const {
  if (is_null(col)) return std::optional<double>{};
  POS_TRY_ASSIGN(double v, f64(col));
  return std::optional<double>(v);
}

Result<std::optional<std::string>> Stmt::opt_text(int col) const {
  if (is_null(col)) return std::optional<std::string>{};
  POS_TRY_ASSIGN(std::string v, text(col));
  return std::optional<std::string>(std::move(v));
}

Result<void> exec_batch(sqlite3* db, const char* sql) {
  char* msg = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    // Copies SQLite's message, which is then freed; when msg is null the connection's message is
    // used.
    std::string m = error_text(db, rc, msg);
    sqlite3_free(msg);
    return err(std::move(m));
  }
  return {};
}

Result<int64_t> exec(sqlite3* db, std::string_view sql) {
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, sql));
  return st.exec();
}

Result<Transaction> Transaction::begin(sqlite3* db) {
  // The write lock up front, waited for with the busy time-out. A deferred transaction that read
  // first would fail at its first write, without waiting, once another process (posctl beside
  // the till) had written since that read.
  POS_TRY(exec_batch(db, "BEGIN IMMEDIATE"));
  return Transaction(db);
}

Transaction::~Transaction() {
  // The result is ignored: after some failures, such as a full disk, SQLite may have rolled back
  // by itself, and this then finds nothing to end.
  if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

Result<void> Transaction::commit() {
  POS_TRY(exec_batch(db_, "COMMIT"));
  // Reached only when COMMIT succeeded; after a failed one the destructor still rolls back.
  open_ = false;
  return {};
}

Result<ReadSnapshot> ReadSnapshot::begin(sqlite3* db) {
  // Autocommit is off inside a transaction. That one already gives a single view, and the false
  // keeps the destructor from committing it.
  if (!sqlite3_get_autocommit(db)) return ReadSnapshot(db, false);
  // A plain BEGIN takes no lock yet; the state seen is fixed by the first read after it.
  POS_TRY(exec_batch(db, "BEGIN"));
  return ReadSnapshot(db, true);
}

ReadSnapshot::~ReadSnapshot() {
  // Nothing was written: ending it only lets the snapshot go.
  if (open_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
}

}  // namespace pos::db

#include "app/setup.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend/backend_urls.hpp"
#include "catalog/products.hpp"
#include "catalog/search_index.hpp"
#include "customers/demo_customers.hpp"
#include "customers/loyalty_number.hpp"
#include "db/order_count.hpp"
#include "db/order_search.hpp"
#include "db/phone_key.hpp"
#include "db/schema.hpp"
#include "db/sqlite.hpp"
#include "db/state.hpp"
#include "sales/vat.hpp"

namespace pos {

const DefaultSetting kDefaultSettings[7] = {
    {"api_url", backend::kDefaultBackendUrl},
    {"cashier_name", "Pénztáros"},
    {"tax_rate", sales::kStandardVat.setting},
    {"sync_interval", "30"},
    {"printer_name", ""},
    {"currency", "HUF"},
    {"loyalty_enabled", "true"},
};

namespace {

Error fatal(const char* message, const std::string& detail) {
  return err(std::string(message) + ": " + detail);
}

Result<void> backfill_loyalty_numbers(sqlite3* db) {
  std::vector<int64_t> ids;
  {
    auto st = db::Stmt::prepare(db, "SELECT id FROM customers WHERE loyalty_number IS NULL OR loyalty_number = ''");
    if (!st) return fatal("prepare customers", st.error());
    // A failing step is a row that cannot be read, which empties the list and lets the
    // start-up go on.
    bool readable = true;
    auto row = st->step();
    while (row.ok() && *row) {
      auto id = st->i64(0);
      if (!id) {
        readable = false;
        break;
      }
      ids.push_back(*id);
      row = st->step();
    }
    if (!row.ok()) readable = false;
    if (!readable) ids.clear();
  }
  for (int64_t id : ids) {
    auto number = customers::generate_loyalty_number(db);
    if (!number) continue;
    auto up = db::Stmt::prepare(db, "UPDATE customers SET loyalty_number = ?1 WHERE id = ?2");
    if (!up) continue;
    up->bind(1, *number).bind(2, id);
    (void)up->exec();
  }
  return {};
}

void seed_settings(sqlite3* db) {
  for (const auto& s : kDefaultSettings) {
    auto st = db::Stmt::prepare(db, "INSERT OR IGNORE INTO settings (key, value) VALUES (?1, ?2)");
    if (!st) continue;
    st->bind(1, s.key).bind(2, s.value);
    (void)st->exec();
  }
}

// The database holds the device credentials: keep it and its directory to the owner.
void restrict_file(const std::filesystem::path& p) {
  int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    (void)::fchmod(fd, 0600);
    ::close(fd);
  }
}

Result<sqlite3*> open_connection(const std::filesystem::path& path, int extra_flags) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | extra_flags,
                           nullptr);
  if (rc != SQLITE_OK) {
    // What the staff can act on in Hungarian (a folder it cannot write), with SQLite's own words:
    // the log may not be open yet.
    std::string detail = db ? db::errmsg(db) : sqlite3_errstr(rc);
    if (const char* text = db::cashier_text(rc)) detail = std::string(text) + " (" + detail + ")";
    sqlite3_close(db);
    return fatal("Failed to open database", detail);
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_extended_result_codes(db, 1);
  return db;
}

}  // namespace

void make_data_folder(const std::filesystem::path& data_dir) {
  std::error_code ec;
  // Only a directory made here is narrowed: one that exists keeps the mode its owner chose.
  if (std::filesystem::create_directories(data_dir, ec)) (void)::chmod(data_dir.c_str(), 0700);
}

Result<sqlite3*> prepare_database(const std::filesystem::path& data_dir) {
  const std::filesystem::path path = data_dir / "pos.db";
  make_data_folder(data_dir);
  restrict_file(path);

  POS_TRY_ASSIGN(sqlite3 * db, open_connection(path, SQLITE_OPEN_CREATE));

  auto fail = [db](const char* message, const std::string& detail) -> Result<sqlite3*> {
    db::close(db);
    return fatal(message, detail);
  };

  if (auto r = db::exec_batch(db, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;"); !r) {
    return fail("Failed to set pragmas", r.error());
  }
  // The log is copied back into the database every 4000 pages rather than SQLite's 1000: each
  // sale rewrites the last page of each table and index it adds to, which a copy then writes
  // once for a few hundred sales, and only one sale in that many waits for it.
  (void)db::exec(db, "PRAGMA wal_autocheckpoint = 4000");
  if (auto r = db::exec_batch(db, db::kBaseSchema); !r) {
    return fail("Failed to initialize database schema", r.error());
  }
  // Its reason is the cashier's, in Hungarian, as it stands.
  if (auto r = db::upgrade_schema(db); !r) {
    db::close(db);
    return std::move(r).take_error();
  }
  catalog::remove_products(db, db::kLegacyProductRule);
  (void)db::exec_batch(db, db::kIndexes);
  (void)db::exec_batch(db, db::kHistoryIndexes);
  // The phones' keys, derived state like the search index below: triggers, index, mended keys.
  db::ensure_phone_keys(db);
  db::ensure_search_index(db);
  db::ensure_order_count(db);
  catalog::ensure_product_search(db);
  if (auto r = backfill_loyalty_numbers(db); !r) {
    db::close(db);
    return std::move(r).take_error();
  }
  customers::purge_demo_customers(db);
  seed_settings(db);
  return db;
}

std::optional<std::string> storage_warning(sqlite3* db, const std::filesystem::path& data_dir) {
  int rc = SQLITE_OK;
  std::string cause;
  if (sqlite3_db_readonly(db, "main") == 1) {
    rc = SQLITE_READONLY;
    cause = "pos.db opened read-only";
  } else {
    // A row written and taken away in one transaction: SQLite writes the pages all the same.
    char* msg = nullptr;
    rc = sqlite3_exec(db,
                      "BEGIN IMMEDIATE; INSERT OR REPLACE INTO settings (key, value) VALUES ('.write_check', ''); "
                      "DELETE FROM settings WHERE key = '.write_check'; COMMIT",
                      nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
      cause = msg ? msg : sqlite3_errstr(rc);
      if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_free(msg);
    // Another process writing for longer than the busy time-out (the till's catalog pull
    // beside a posctl start) says nothing about the folder.
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) rc = SQLITE_OK;
  }
  if (rc == SQLITE_OK) {
    // The write-ahead log and its index are made beside pos.db when it is next opened.
    std::string probe = (data_dir / ".write-check-XXXXXX").string();
    int fd = ::mkstemp(probe.data());
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
    } else {
      const int e = errno;
      rc = (e == ENOSPC || e == EDQUOT) ? SQLITE_FULL : SQLITE_READONLY;
      cause = std::string("cannot create a file in the data folder: ") + std::strerror(e);
    }
  }
  if (rc == SQLITE_OK) return std::nullopt;
  const std::string logged = "the data folder " + data_dir.string() + " cannot be written: " + cause;
  return "A kassza nem tud adatot menteni (" + data_dir.string() + "): az eladások, a vevők és a beállítások "
         "elvesznének. " + db::error_text(db, rc, logged.c_str());
}

Result<std::optional<std::string>> get_startup_warning(CommandContext& ctx) {
  return ctx.db.derived<StartupWarning>().text;
}

Result<sqlite3*> open_reader(const std::filesystem::path& data_dir) {
  POS_TRY_ASSIGN(sqlite3 * db, open_connection(data_dir / "pos.db", 0));
  // A write here would pass by the writer's lock. The readers' scans of a big catalog would
  // fill a cache of their own each; the system's file cache already holds those pages, so
  // theirs stays small.
  if (auto r = db::exec_batch(db, "PRAGMA query_only=ON; PRAGMA cache_size=-512;"); !r) {
    db::close(db);
    return fatal("Failed to set pragmas", r.error());
  }
  return db;
}

}  // namespace pos

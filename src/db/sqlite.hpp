#pragma once
// Thin layer over SQLite's C interface: statements prepared where they run, strict column
// reads whose failures carry the texts the pages see. Each connection keeps the statements it
// has prepared, by their text: a Stmt that goes out of scope is reset, its bindings cleared,
// and the next prepare of the same text on that connection takes it up again. A connection
// that prepared through Stmt is closed with db::close, which lets its statements go first.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pos::db {

std::string errmsg(sqlite3* db);

// The text a failure with result code `rc` reaches the pages with. For the failures a
// cashier can act on (disk full, read-only, disk fault, busy, damaged, cannot open) it says
// in Hungarian what happened and what to do, and SQLite's own words go to the log; any other
// is SQLite's text (`detail`, else the connection's message) as it stands.
std::string error_text(sqlite3* db, int rc, const char* detail = nullptr);

// That Hungarian text alone, or null for a failure a cashier cannot act on.
const char* cashier_text(int rc);

// Storage class names as they appear in column read failures.
const char* type_name(int sqlite_type);

// Describes the first invalid UTF-8 sequence, as a text read's failure words it, or answers
// an empty text when there is none.
std::string utf8_fault(std::string_view s);

class Stmt {
 public:
  static Result<Stmt> prepare(sqlite3* db, std::string_view sql);
  Stmt(Stmt&& o) noexcept : db_(o.db_), st_(o.st_), slot_(o.slot_), bind_rc_(o.bind_rc_), stepped_(o.stepped_) {
    o.st_ = nullptr;
    o.slot_ = nullptr;
  }
  Stmt& operator=(Stmt&& o) noexcept;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt();

  // Parameters are numbered from 1, as ?1, ?2, ... in the statement text.
  Stmt& bind(int idx, int64_t v);
  Stmt& bind(int idx, int v) { return bind(idx, static_cast<int64_t>(v)); }
  Stmt& bind(int idx, double v);
  Stmt& bind(int idx, bool v) { return bind(idx, static_cast<int64_t>(v ? 1 : 0)); }
  Stmt& bind(int idx, std::string_view v);
  Stmt& bind(int idx, const std::string& v) { return bind(idx, std::string_view(v)); }
  Stmt& bind(int idx, const char* v) { return bind(idx, std::string_view(v)); }
  Stmt& bind_null(int idx);
  template <class T>
  Stmt& bind(int idx, const std::optional<T>& v) {
    return v ? bind(idx, *v) : bind_null(idx);
  }

  // true: a row is ready; false: the statement is done.
  Result<bool> step();
  // Steps to the row the statement must answer (a count, a row by its key); none fails with
  // kNoRows.
  Result<void> expect_row();
  // Runs to completion; answers the number of rows changed.
  Result<int64_t> exec();

  int column_count() const { return sqlite3_column_count(st_); }
  int column_type(int col) const { return sqlite3_column_type(st_, col); }
  bool is_null(int col) const { return column_type(col) == SQLITE_NULL; }

  // Strict reads: another storage class than the field expects fails the read.
  Result<int64_t> i64(int col) const;
  Result<double> f64(int col) const;  // INTEGER values are accepted and widened
  Result<bool> boolean(int col) const;
  Result<std::string> text(int col) const;
  Result<std::string_view> text_view(int col) const;  // valid until the next step
  Result<std::optional<int64_t>> opt_i64(int col) const;
  Result<std::optional<double>> opt_f64(int col) const;
  Result<std::optional<std::string>> opt_text(int col) const;

  sqlite3_stmt* raw() const { return st_; }

  struct Slot;  // a kept statement of a connection

 private:
  Stmt(sqlite3* db, sqlite3_stmt* st, Slot* slot) : db_(db), st_(st), slot_(slot) {}
  Error type_error(int col) const;
  void release();
  sqlite3* db_;
  sqlite3_stmt* st_;
  Slot* slot_;  // null: prepared for this use only
  int bind_rc_ = SQLITE_OK;
  bool stepped_ = false;
};

// Prepares `sql` with `params` bound to ?1, ?2, ...
template <class... Params>
Result<Stmt> prepare_bound(sqlite3* db, std::string_view sql, const Params&... params) {
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, sql));
  int n = 0;
  (st.bind(++n, params), ...);
  return st;
}

// Whether `sql`, with `params` bound to ?1, ?2, ..., answers a row; a statement that cannot be
// prepared or fails, fails.
template <class... Params>
Result<bool> has_row(sqlite3* db, std::string_view sql, const Params&... params) {
  POS_TRY_ASSIGN(Stmt st, prepare_bound(db, sql, params...));
  return st.step();
}

// Prepares `sql`, binds `params` to ?1, ?2, ... and steps to the first row: the statement
// standing on it, or none when it cannot be prepared, fails or answers no row. For the lenient
// reads, whose callers take a default then (strict ones step with Stmt::expect_row).
template <class... Params>
std::optional<Stmt> first_row(sqlite3* db, std::string_view sql, const Params&... params) {
  auto st = prepare_bound(db, sql, params...);
  if (!st) return std::nullopt;
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  return std::optional<Stmt>(std::move(*st));
}

// The first row as `read` reads it (read(const Stmt&) answering a Result), or none when the
// statement cannot be prepared, fails, answers no row or `read` fails: the lenient reads'
// value by value counterpart of first_row.
template <class Read, class... Params>
auto first_value(sqlite3* db, std::string_view sql, Read read, const Params&... params)
    -> std::optional<typename decltype(read(std::declval<const Stmt&>()))::value_type> {
  auto st = first_row(db, sql, params...);
  if (!st) return std::nullopt;
  auto v = read(*st);
  if (!v) return std::nullopt;
  return std::move(*v);
}

// Prepares `sql`, binds `params` to ?1, ?2, ... and answers the first row as `read` reads it
// (read(const Stmt&) answering a Result); no row fails with kNoRows. The strict counterpart of
// first_row.
template <class Read, class... Params>
auto single_row(sqlite3* db, std::string_view sql, Read read, const Params&... params)
    -> decltype(read(std::declval<const Stmt&>())) {
  POS_TRY_ASSIGN(Stmt st, prepare_bound(db, sql, params...));
  POS_TRY(st.expect_row());
  return read(st);
}

// Runs a statement whose RETURNING clause answers the new row's id first and reads that id;
// the statement is reset afterwards, failed or not, so that it can run again with new
// bindings. No row fails with kNoRows.
Result<int64_t> returned_id(Stmt& st);

// Finalises the statements kept for the connection, then closes it.
void close(sqlite3* db);

// Runs a batch of statements separated by semicolons; stops at the first failure.
Result<void> exec_batch(sqlite3* db, const char* sql);

// Runs one statement with no parameters and no result rows.
Result<int64_t> exec(sqlite3* db, std::string_view sql);

inline constexpr const char* kNoRows = "Query returned no rows";

// A transaction of the connection that one scope owns: moved, never copied, and ended by its
// owner's destructor while still open.
class OpenTransaction {
 public:
  OpenTransaction(OpenTransaction&& o) noexcept : db_(o.db_), open_(o.open_) { o.open_ = false; }
  OpenTransaction(const OpenTransaction&) = delete;

 protected:
  OpenTransaction(sqlite3* db, bool open) : db_(db), open_(open) {}
  ~OpenTransaction() = default;
  sqlite3* db_;
  bool open_;
};

// Explicit write transaction that rolls back unless committed; it holds the database's write
// lock from its start, so what it reads stays true until it commits.
class Transaction : private OpenTransaction {
 public:
  static Result<Transaction> begin(sqlite3* db);
  Transaction(Transaction&&) noexcept = default;
  ~Transaction();
  Result<void> commit();

 private:
  explicit Transaction(sqlite3* db) : OpenTransaction(db, true) {}
};

// Reads that must agree with each other (figures that add up) see one state of the database,
// though another connection commits between them. Inside an open transaction it adds nothing.
class ReadSnapshot : private OpenTransaction {
 public:
  static Result<ReadSnapshot> begin(sqlite3* db);
  ReadSnapshot(ReadSnapshot&&) noexcept = default;
  ~ReadSnapshot();

 private:
  using OpenTransaction::OpenTransaction;
};

}  // namespace pos::db

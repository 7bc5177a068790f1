#pragma once
// A statement's rows as one answer. Each row is read into its record and written out before
// the next step, so that a list of any length is one JSON text with no record kept per row.
#include <atomic>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "base/result.hpp"
#include "db/sqlite.hpp"
#include "json/json_out.hpp"

namespace pos::json {

// The size of a list's previous answer. A list of the whole catalog is tens of megabytes;
// growing its text by doubling copies and faults in most of it again on every call.
class SizeHint {
 public:
  size_t get() const { return v_.load(std::memory_order_relaxed); }
  void update(size_t n) { v_.store(n, std::memory_order_relaxed); }

 private:
  std::atomic<size_t> v_{0};
};

// Steps `st` to its end and answers the rows as one JSON array, each read by `read` (which
// fills the record, read(st, rec), or answers it, read(st)) and written by the record's
// write(). The first row that cannot be read fails the whole list.
template <class R, class Read>
Result<Raw> stream_rows(db::Stmt& st, Read read, SizeHint* hint = nullptr) {
  Out o;
  if (hint) o.buf.reserve(hint->get() + hint->get() / 8);
  o.begin_array();
  R rec{};
  for (;;) {
    POS_TRY_ASSIGN(bool row, st.step());
    if (!row) break;
    if constexpr (std::is_invocable_v<Read&, const db::Stmt&, R&>) {
      POS_TRY(read(st, rec));
    } else {
      POS_TRY_ASSIGN(rec, read(st));
    }
    write(o, rec);
  }
  o.end_array();
  if (hint) hint->update(o.buf.size());
  return Raw{std::move(o.buf)};
}

// As stream_rows, each row put straight into the text by `put`.
template <class Put>
Result<Raw> stream_json(db::Stmt& st, Put put, SizeHint* hint = nullptr) {
  std::string out;
  if (hint) out.reserve(hint->get() + hint->get() / 8);
  out.push_back('[');
  for (;;) {
    POS_TRY_ASSIGN(bool row, st.step());
    if (!row) break;
    if (out.size() > 1) out.push_back(',');
    POS_TRY(put(st, out));
  }
  out.push_back(']');
  if (hint) hint->update(out.size());
  return Raw{std::move(out)};
}

// Every row into a list of records, for answers that are records themselves.
template <class R, class Read>
Result<std::vector<R>> collect_rows(db::Stmt& st, Read read) {
  std::vector<R> out;
  for (;;) {
    POS_TRY_ASSIGN(bool row, st.step());
    if (!row) break;
    POS_TRY(read(st, out.emplace_back()));
  }
  return out;
}

}  // namespace pos::json

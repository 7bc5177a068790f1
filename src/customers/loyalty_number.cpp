#include "customers/loyalty_number.hpp"

#include "db/helpers.hpp"
#include "db/sqlite.hpp"

namespace pos::customers {

Result<std::string> generate_loyalty_number(sqlite3* db) {
  for (int attempt = 0; attempt < 25; ++attempt) {
    // The pid's 16 bytes, read big-endian, reduced into the eight-digit range.
    std::string pid = db::new_pid();
    unsigned __int128 u = 0;
    for (char c : pid) {
      if (c == '-') continue;
      unsigned d = (c <= '9') ? static_cast<unsigned>(c - '0') : static_cast<unsigned>(c - 'a' + 10);
      u = (u << 4) | d;
    }
    std::string candidate = std::to_string(10000000 + static_cast<uint64_t>(u % 90000000));
    POS_TRY_ASSIGN(db::Stmt st, db::Stmt::prepare(db, "SELECT COUNT(*) FROM customers WHERE loyalty_number = ?1"));
    st.bind(1, candidate);
    POS_TRY(st.expect_row());
    POS_TRY_ASSIGN(int64_t count, st.i64(0));
    if (count == 0) return candidate;
  }
  // The customer commands pass this text on as the database layer words it.
  return err("Query is not read-only");
}

}  // namespace pos::customers

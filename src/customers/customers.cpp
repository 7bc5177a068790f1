#include "customers/customers.hpp"

#include "customers/loyalty.hpp"
#include "customers/loyalty_number.hpp"
#include "db/helpers.hpp"
#include "db/like.hpp"
#include "db/phone_key.hpp"
#include "db/record_rows.hpp"
#include "db/schema.hpp"
#include "db/state.hpp"

namespace pos::customers {

using db::Stmt;

std::string customer_query(std::string_view clauses) {
  // Customer and CustomerView list the same columns.
  std::string sql = "SELECT " + db::columns<Customer>() +
                    " FROM customers c LEFT JOIN loyalty_accounts la ON la.customer_id = c.id ";
  sql += clauses;
  return sql;
}

Result<CustomerView> read_customer_view(const Stmt& row) { return db::read_record<CustomerView>(row); }

Result<Customer> customer_from_row(const Stmt& row) { return db::read_record<Customer>(row); }

namespace {

// Every row, written as it is read; the first unreadable row fails the whole list.
Result<json::Raw> stream_customers(sqlite3* db, Stmt& st) {
  json::Out o;
  // Room for every customer up front: growing a text of megabytes step by step costs more
  // than the query itself.
  if (auto count = db::first_row(db, "SELECT COUNT(*) FROM customers")) {
    if (auto n = count->i64(0)) o.buf.reserve(static_cast<size_t>(*n) * 256 + 2);
  }
  o.begin_array();
  for (;;) {
    POS_TRY_ASSIGN(bool row, st.step());
    if (!row) break;
    POS_TRY_ASSIGN(CustomerView c, read_customer_view(st));
    write(o, c);
  }
  o.end_array();
  return json::Raw{std::move(o.buf)};
}

Result<std::optional<Customer>> first_customer(Stmt& st) {
  POS_TRY_ASSIGN(bool row, st.step());
  if (!row) return std::optional<Customer>{};
  POS_TRY_ASSIGN(Customer c, customer_from_row(st));
  return std::optional<Customer>(std::move(c));
}

bool has_digit(std::string_view text) {
  return text.find_first_of("0123456789") != std::string_view::npos;
}

// Digits and the marks written between them, at least one digit.
bool looks_like_phone(std::string_view text) {
  return has_digit(text) && text.find_first_not_of("0123456789 +-/().") == std::string_view::npos;
}

// The customers whose phone is the number ?1 names; idx_customers_phone_key serves it.
#define POS_SAME_PHONE "WHERE c.phone_key = " POS_PHONE_KEY("?1")

#define POS_SEARCH_COLUMNS \
  "WHERE (c.name" POS_LIKE("?1") "OR c.phone" POS_LIKE("?1") "OR c.email" POS_LIKE("?1") \
  "OR c.loyalty_number" POS_LIKE("?1")

}  // namespace

Result<std::optional<Customer>> find_customer_by_phone(sqlite3* db, const std::string& phone) {
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, customer_query(POS_SAME_PHONE " ORDER BY c.id")));
  st.bind(1, phone);
  return first_customer(st);
}

Result<int64_t> insert_customer(sqlite3* db, const std::string& pid, const std::string& name,
                                const std::string& email, const std::string& phone,
                                const std::string& address, const std::string& loyalty_number) {
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db,
      "INSERT INTO customers (pid, name, email, phone, address, loyalty_number) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
  st.bind(1, pid).bind(2, name).bind(3, email).bind(4, phone).bind(5, address).bind(6, loyalty_number);
  POS_TRY(st.exec());
  return static_cast<int64_t>(sqlite3_last_insert_rowid(db));
}

Result<CustomerSyncPayload> read_customer_sync_payload(sqlite3* db, int64_t customer_id) {
  static const std::string sql = "SELECT " + db::columns<CustomerSyncPayload>() +
                                 " FROM customers c LEFT JOIN loyalty_accounts la ON la.customer_id = c.id "
                                 "WHERE c.id = ?1";
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(db, sql));
  st.bind(1, customer_id);
  POS_TRY(st.expect_row());
  return db::read_record<CustomerSyncPayload>(st);
}

Result<void> queue_customer_sync(sqlite3* db, int64_t customer_id) {
  auto payload = read_customer_sync_payload(db, customer_id);
  // A customer with a NULL name, e-mail or phone has no payload form; its change stands.
  if (!payload) return {};
  std::string data = json::to_text(*payload);
  // The customer's newest waiting item already tells this state: a second one would reach the
  // backend as one more create. Only the newest counts, so a state that comes back after
  // another (points redeemed, then refunded) is still sent after it.
  if (auto waiting = db::first_row(db,
          "SELECT data FROM sync_queue WHERE entity_type = 'customer' AND entity_id = ?1 ORDER BY id DESC LIMIT 1",
          customer_id)) {
    auto text = waiting->text_view(0);
    if (text && *text == data) return {};
  }
  POS_TRY(db::queue_sync_create(db, "customer", customer_id, data));
  return {};
}

Result<json::Raw> get_customers(CommandContext& ctx) {
  auto g = ctx.db.read();
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(), customer_query("ORDER BY c.name")));
  return stream_customers(g.conn(), st);
}

Result<json::Raw> search_customers(CommandContext& ctx, std::string query) {
  POS_TRY(db::check_search_text(query));
  auto g = ctx.db.read();
  // A number typed as a phone also finds the phones that hold it written another way: "06 30
  // 111" finds +36301110001. Other texts are not read as numbers, so their search stays as it was.
  const bool phone = looks_like_phone(query);
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(), phone
      ? customer_query(POS_SEARCH_COLUMNS " OR instr(c.phone_key, " POS_PHONE_KEY("?2") ") > 0) "
                       "ORDER BY c.name")
      : customer_query(POS_SEARCH_COLUMNS ") ORDER BY c.name")));
  st.bind(1, db::contains_pattern(query));
  if (phone) st.bind(2, query);
  return stream_customers(g.conn(), st);
}

Result<std::optional<Customer>> lookup_customer_by_phone(CommandContext& ctx, std::string phone) {
  auto g = ctx.db.read();
  return find_customer_by_phone(g.conn(), phone);
}

Result<std::optional<Customer>> lookup_customer(CommandContext& ctx, std::string query) {
  auto g = ctx.db.read();
  // The phone first, through its index; the loyalty number only when no phone is that number.
  static const std::string sql = customer_query(POS_SAME_PHONE) + " UNION ALL " +
                                 customer_query("WHERE c.loyalty_number = ?1") + " LIMIT 1";
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(), sql));
  st.bind(1, query);
  return first_customer(st);
}

Result<std::optional<Customer>> get_customer_by_id(CommandContext& ctx, int64_t customer_id) {
  auto g = ctx.db.read();
  POS_TRY_ASSIGN(Stmt st, Stmt::prepare(g.conn(), customer_query("WHERE c.id = ?1")));
  st.bind(1, customer_id);
  return first_customer(st);
}

Result<Customer> create_customer(CommandContext& ctx, CreateCustomerRequest req) {
  auto g = ctx.db.lock();
  sqlite3* db = g.conn();
  // The customer, its account and its outbox item stand or fall together; the phone and the
  // loyalty number are looked up inside, where no other writer can come between.
  POS_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(db));
  // A phone names one customer, as it does for a registration: the same form sent twice (a
  // double press) or a customer the till already knows is answered as stored, and nothing
  // is written or queued again, however the number was typed. A text without a digit is no
  // number: nothing then tells two people of one name apart.
  if (has_digit(req.phone)) {
    POS_TRY_ASSIGN(std::optional<Customer> known, find_customer_by_phone(db, req.phone));
    if (known) return std::move(*known);
  }
  Customer c;
  c.pid = db::new_pid();
  POS_TRY_ASSIGN(c.loyalty_number, generate_loyalty_number(db));
  POS_TRY_ASSIGN(c.id, insert_customer(db, c.pid, req.name, req.email, req.phone, req.address, c.loyalty_number));
  // Without an account the customer still stands; the first command that needs one makes it.
  (void)create_loyalty_account(db, c.id, db::now_rfc3339());
  POS_TRY(queue_customer_sync(db, c.id));
  POS_TRY(tx.commit());
  c.name = std::move(req.name);
  c.email = std::move(req.email);
  c.phone = std::move(req.phone);
  c.address = std::move(req.address);
  c.points_balance = 0;
  c.tier = kEntryTier;
  return c;
}

}  // namespace pos::customers

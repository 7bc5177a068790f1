#pragma once
// Customers: the Customer record as every customer command reads it, the five look-ups,
// creation with a loyalty number and account, and the customer's outbox item.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/context.hpp"
#include "base/fields.hpp"
#include "base/result.hpp"
#include "customers/loyalty_config.hpp"
#include "db/sqlite.hpp"
#include "json/json_out.hpp"
#include "json/parsers.hpp"
#include "json/records_customers.hpp"

namespace pos::customers {

// The customer rows every customer command reads, with their accounts: "SELECT <the Customer
// record's columns> FROM customers c LEFT JOIN loyalty_accounts la ...", the clauses after it.
std::string customer_query(std::string_view clauses);

// A customer row as read, its texts valid until the next step. The first seven columns are
// read strictly; points and tier fall back to 0 and "bronze".
struct CustomerView {
  int64_t id = 0;
  std::string_view pid, name, email, phone, address, loyalty_number;
  int64_t points_balance = 0;
  std::string_view tier;

  static constexpr auto fields() { return customer_fields<CustomerView>(); }
};
Result<CustomerView> read_customer_view(const db::Stmt& row);
Result<Customer> customer_from_row(const db::Stmt& row);

// The oldest customer whose phone is the number `phone` is, however either was typed
// (db/phone_key.hpp), or none.
Result<std::optional<Customer>> find_customer_by_phone(sqlite3* db, const std::string& phone);

// Inserts the customer row; answers its id.
Result<int64_t> insert_customer(sqlite3* db, const std::string& pid, const std::string& name,
                                const std::string& email, const std::string& phone,
                                const std::string& address, const std::string& loyalty_number);

// The "customer" outbox item's data, keys in byte order.
struct CustomerSyncPayload {
  std::string email;
  std::string loyalty_number;
  int64_t loyalty_points = 0;
  std::string loyalty_tier;
  int64_t loyalty_total_earned = 0;
  std::string name;
  std::string phone;
  std::string pid;

  // Read from the customer `c` and its account `la`, which it may not have yet.
  static constexpr auto fields() {
    using P = CustomerSyncPayload;
    return std::tuple{Field{"email", &P::email, "c.email"},
                      Field{"loyalty_number", &P::loyalty_number, POS_CUSTOMER_LOYALTY_NUMBER_SQL},
                      Field{"loyalty_points", &P::loyalty_points, POS_CUSTOMER_POINTS_SQL},
                      Field{"loyalty_tier", &P::loyalty_tier, POS_CUSTOMER_TIER_SQL},
                      Field{"loyalty_total_earned", &P::loyalty_total_earned, "COALESCE(la.total_points_earned, 0)"},
                      Field{"name", &P::name, "c.name"},
                      Field{"phone", &P::phone, "c.phone"},
                      Field{"pid", &P::pid, "c.pid"}};
  }
};

// A snapshot of the customer and its account as they stand now; fails when the customer is
// missing or one of its columns does not read.
Result<CustomerSyncPayload> read_customer_sync_payload(sqlite3* db, int64_t customer_id);

// Queues the customer's outbox item on the caller's locked connection, unless the customer's
// newest waiting item already holds the same snapshot. A customer whose row cannot be read
// gets no item and that is not a failure; a failing write is.
Result<void> queue_customer_sync(sqlite3* db, int64_t customer_id);

Result<json::Raw> get_customers(CommandContext& ctx);
Result<json::Raw> search_customers(CommandContext& ctx, std::string query);
Result<std::optional<Customer>> lookup_customer_by_phone(CommandContext& ctx, std::string phone);
Result<std::optional<Customer>> lookup_customer(CommandContext& ctx, std::string query);
Result<std::optional<Customer>> get_customer_by_id(CommandContext& ctx, int64_t customer_id);
Result<Customer> create_customer(CommandContext& ctx, CreateCustomerRequest customer);

}  // namespace pos::customers

#pragma once
// A till on a fresh database with customers, accounts and sales made through the commands,
// and a way to make one table refuse every write.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "read_limit.hpp"
#include "test_core.hpp"

namespace pos::test {

class CustomersTest : public ::testing::Test {
 protected:
  TestCore t;

  std::string q(const std::string& sql) { return t.rows(sql); }

  nlohmann::json create_customer(const std::string& name, const std::string& phone = "",
                                 const std::string& email = "", const std::string& address = "") {
    nlohmann::json c{{"name", name}, {"email", email}, {"phone", phone}, {"address", address}};
    return t.ok("create_customer", nlohmann::json{{"customer", c}}.dump());
  }

  void set_setting(const std::string& key, const std::string& value) {
    t.sql("INSERT OR REPLACE INTO settings (key, value) VALUES ('" + key + "', '" + value + "')");
  }

  // Every insert into `table` fails with "refused: <table>" until the trigger is dropped.
  void refuse_inserts(const std::string& table) {
    t.sql("CREATE TRIGGER refuse_" + table + " BEFORE INSERT ON " + table +
          " BEGIN SELECT RAISE(ABORT, 'refused: " + table + "'); END;");
  }
  void allow_inserts(const std::string& table) { t.sql("DROP TRIGGER refuse_" + table); }

  // An order of `total` to credit points for: order `id` when given (made when missing), else a new one.
  int64_t sold(double total, int64_t id = 0) {
    const std::string key = id > 0 ? std::to_string(id) : "NULL";
    return std::stoll(q("INSERT INTO orders (id, pid, order_number, total, payment_method) VALUES (" + key +
                        ", lower(hex(randomblob(16))), 'T-' || lower(hex(randomblob(8))), " + nlohmann::json(total).dump() +
                        ", 'cash') ON CONFLICT (id) DO UPDATE SET total = excluded.total RETURNING id"));
  }
  // Credits a new order of `total` (or order `order_id`, made when missing).
  nlohmann::json earn(const std::string& customer_pid, double total, int64_t order_id = 0) {
    return t.ok("earn_loyalty_points",
                nlohmann::json{{"orderId", sold(total, order_id)}, {"customerPid", customer_pid}, {"total", total}}.dump());
  }
};

}  // namespace pos::test

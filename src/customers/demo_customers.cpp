/*
 * Finds the demonstration customers by their e-mail or phone and clears them out of orders,
 * loyalty accounts and the customers table.
 */
#include "customers/demo_customers.hpp"

#include <string>

#include "db/sqlite.hpp"

namespace pos::customers {

const char* const kDemoCustomerCondition =
    "email IN ('demo.vasarlo1@example.com', 'demo.vasarlo2@example.com', "
    "'demo.vasarlo3@example.com', 'teszt.elek@example.com', 'minta.anna@example.com', "
    "'proba.bela@example.com') OR phone IN ('555-0101', '555-0102', '555-0103')";

void purge_demo_customers(sqlite3* db) {
  // Each statement looks the ids up afresh in customers, so the customer rows have to go last.
  const std::string demo = std::string("SELECT id FROM customers WHERE ") + kDemoCustomerCondition;
  (void)db::exec(db, "UPDATE orders SET customer_id = NULL WHERE customer_id IN (" + demo + ")");
  (void)db::exec(db, "DELETE FROM loyalty_accounts WHERE customer_id IN (" + demo + ")");
  (void)db::exec(db, std::string("DELETE FROM customers WHERE ") + kDemoCustomerCondition);
}

}  // namespace pos::customers

#pragma once
#include <sqlite3.h>

namespace pos::customers {

// Customers planted by demonstration data; the start-up and the catalog pull remove them.
extern const char* const kDemoCustomerCondition;

// Removes the demonstration customers with their loyalty accounts; their orders stay, without
// a customer. Each step's failure is ignored.
void purge_demo_customers(sqlite3* db);

}  // namespace pos::customers

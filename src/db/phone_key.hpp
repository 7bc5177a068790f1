#pragma once
// A phone number as the till compares it, as an SQL expression of the column or parameter
// `x`: the blanks and the marks written between the digits (- / ( ) .) dropped, "+" read as
// the international "00", and the Hungarian national prefix "06" as "0036". So
// 06 30 111 0001, 06301110001, +36-30-111-0001 and 0036 30 111 0001 all read 0036301110001;
// any other text compares as itself, less those marks. Built of SQLite's own functions only,
// so that the triggers that keep customers.phone_key run for every connection that writes
// customers (posctl, a second process, an earlier till, SQLite's own shell). The pages'
// filters keep the same rule (ui/src/lib/phoneKey.ts).
#include <sqlite3.h>

// The number without its marks, "+" as "00".
#define POS_PHONE_DIGITS(x)                                                                                   \
  "replace(replace(replace(replace(replace(replace(replace(" x                                                 \
  ", ' ', ''), '-', ''), '/', ''), '(', ''), ')', ''), '.', ''), '+', '00')"

#define POS_PHONE_KEY(x)                                                                                      \
  "(CASE WHEN " POS_PHONE_DIGITS(x) " GLOB '06*' THEN '003' || substr(" POS_PHONE_DIGITS(x) ", 2) ELSE " \
  POS_PHONE_DIGITS(x) " END)"

namespace pos::db {

// customers.phone_key (a column of the schema's upgrades), the key of each customer's phone,
// derived state: the triggers that set it on every insert and change of a phone, its index,
// and the key of every
// row whose key does not stand for its phone (rows written before the triggers were there,
// or while they were not). Run at start-up; its failures leave the look-ups to the keys as
// they stand.
void ensure_phone_keys(sqlite3* db);

}  // namespace pos::db

/*
 * Answers a restaurant's HTTP requests from JSON arrays held in memory. serve splits the path
 * after the prefix into segments, parses the body and passes both to the handler for zones,
 * tables, orders, order lines or reservations, which edits the shared arrays and writes the
 * response. A table and its order are joined only by table_id, so opening, moving, paying and
 * freeing have to change both sides. Amounts owed are worked out from lines and payments when
 * asked for, not stored. The usual run is load, open a table, add items, then pay, with the last
 * payment closing the order and freeing the table.
 */
#include "support/fake_hospitality.hpp"

#include <httplib.h>

#include <algorithm>
#include <stdexcept>
#include <optional>
#include <vector>

namespace pos::test {

using nlohmann::json;

namespace {

constexpr const char* kPrefix = "/api/hospitality/";

// Empty pieces are kept: "tables/" gives {"tables", ""} and an empty path gives {""}. The result
// therefore has at least one element, which serve relies on when it reads s[0].
std::vector<std::string> segments(const std::string& path) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

// Accepts plain digits only, so a sign, a blank or "12a" gives nullopt. Eighteen digits fit in a
// long long, which means stoll cannot overflow here.
std::optional<long long> id_of(const std::string& text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::stoll(text);
}

// A missing key and a value of another type, such as the text "5", both give the fallback instead
// of throwing.
double number(const json& j, const char* key, double fallback = 0) {
  auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->get<double>() : fallback;
}

}  // namespace

// Holds all the state and the request handlers. Records are plain JSON objects, and the pointers
// the lookups return lead into these arrays, so they are good only until the array grows or loses
// an element.
struct FakeHospitality::Impl {
  json zones = json::array();
  json tables = json::array();
  json products = json::array();
  json orders = json::array();  // each with its lines, payments and open/closed status
  json reservations = json::array();
  // One counter serves zones, tables, orders, lines and reservations. It is raised before use, so
  // the first id handed out is 1001; seeded ids of 1000 or less stay clear of it.
  long long next_id = 1000;

  // An element without an id reads as -1, which no id taken from a path can equal, since id_of
  // accepts no sign.
  json* find(json& list, long long id) {
    for (auto& e : list) {
      if (e.value("id", -1LL) == id) return &e;
    }
    return nullptr;
  }

  // Closed and cancelled orders stay in the list after the guests leave, so the status has to be
  // tested along with the table.
  json* open_order_of(long long table_id) {
    for (auto& o : orders) {
      if (o["table_id"] == table_id && o["status"] == "open") return &o;
    }
    return nullptr;
  }

  // Finds a line by its id alone, in orders of whatever status, and returns the order that holds
  // it. *line is written only on a match, so test the returned pointer before using it.
  json* line_owner(long long line_id, json** line) {
    for (auto& o : orders) {
      for (auto& l : o["items"]) {
        if (l["id"] == line_id) {
          *line = &l;
          return &o;
        }
      }
    }
    return nullptr;
  }

  static double paid_so_far(const json& order) {
    double paid = 0;
    for (const auto& p : order["payments"]) paid += p["amount"].get<double>();
    return paid;
  }

  // Paid lines still count here. The money paid for them is taken off in remaining_of, so dropping
  // them here as well would deduct them twice.
  static double subtotal_of(const json& order) {
    double sum = 0;
    for (const auto& l : order["items"]) {
      if (l["status"] != "cancelled") sum += l["total_price"].get<double>();
    }
    return sum;
  }

  // What the guests still owe for their consumption (service charges are not consumption).
  static double remaining_of(const json& order) {
    // With lines of 3000 and 2000 and an item payment of 3000, subtotal_of gives 5000, consumed is
    // 3000 and 2000 remains.
    double consumed = 0;
    for (const auto& p : order["payments"]) {
      // A full payment's amount includes the service charge, so it cannot be set against the
      // subtotal and is left out.
      if (p["kind"] != "full") consumed += p["amount"].get<double>();
    }
    // Payments can exceed the subtotal, for example when a line is deleted after a partial
    // payment; the floor of zero keeps a negative debt out of the answers.
    return std::max(0.0, subtotal_of(order) - consumed);
  }

  // The lines are left out on purpose of shape: table_entry and state attach them under different
  // names.
  static json order_view(const json& o) {
    return {{"id", o["id"]},
            {"table_id", o["table_id"]},
            {"subtotal", subtotal_of(o)},
            {"total_amount", remaining_of(o)},
            {"guest_count", o["guest_count"]},
            {"waiter_name", o["waiter_name"]},
            {"notes", o["notes"]},
            {"status", o["status"]},
            {"payments", o["payments"]}};
  }

  // Works on a copy, so the counts are derived afresh from the tables and do not end up in the
  // stored zone. A reserved table counts towards table_count but not as active. Every table needs
  // a zone_id, because [] on a const json does not supply a missing key.
  json zone_view(const json& z) const {
    json v = z;
    int count = 0, active = 0;
    for (const auto& t : tables) {
      if (t["zone_id"] != z["id"]) continue;
      ++count;
      if (t["status"] == "occupied" || t["status"] == "billing") ++active;
    }
    v["table_count"] = count;
    v["active_table_count"] = active;
    return v;
  }

  // A table without an open order answers null and an empty array, so both members are present in
  // either case. The items are the stored lines, paid ones included.
  json table_entry(json& t) {
    json* o = open_order_of(t["id"].get<long long>());
    return {{"table", t},
            {"active_order", o ? order_view(*o) : json(nullptr)},
            {"active_items", o ? (*o)["items"] : json::array()}};
  }

  // Ends a paid order and releases its table, which it finds through the order's current table_id;
  // after a transfer that is the new table. Callers add the payment first and build the answer
  // afterwards, since payment_answer reads the status set here. Cancelled lines keep their status.
  void close(json& order, const std::string& method) {
    order["status"] = "closed";
    for (auto& l : order["items"]) {
      if (l["status"] != "cancelled") l["status"] = "paid";
    }
    if (json* t = find(tables, order["table_id"].get<long long>())) {
      (*t)["status"] = "free";
      (*t)["active_waiter_name"] = nullptr;
    }
    order["closed_by"] = method;
  }

  // Fills in what a table may lack, for seeded and posted tables alike. The id passed in replaces
  // one the object carries, while a member that is present is kept even if it is null. zone_id and
  // table_number are not filled in.
  static json normalise_table(json t, long long id) {
    t["id"] = id;
    if (!t.contains("status")) t["status"] = "free";
    if (!t.contains("shape")) t["shape"] = "rect";
    if (!t.contains("seats")) t["seats"] = 4;
    for (const char* k : {"pos_x", "pos_y", "rotation"}) {
      if (!t.contains(k)) t[k] = 0;
    }
    if (!t.contains("width")) t["width"] = 110;
    if (!t.contains("height")) t["height"] = 90;
    return t;
  }

  static void answer(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
  }

  // Handlers write "return refuse(...)" to answer and leave in one step, which keeps a refused
  // request from running on into the changes below the check.
  static void refuse(httplib::Response& res, int status, const std::string& message) {
    answer(res, status, {{"message", message}});
  }

  // Routes for the whole collection and for "layout" come first, because "layout" is no number and
  // would fail the id lookup that the remaining routes share.
  void serve_tables(const std::string& m, const std::vector<std::string>& s, const json& body,
                    const httplib::Request& req, httplib::Response& res) {
    if (s.size() == 1 && m == "GET") {
      json list = json::array();
      std::optional<long long> zone;
      // A zone_id that is not a plain number leaves the filter empty, and then tables of all zones
      // are listed.
      if (req.has_param("zone_id")) zone = id_of(req.get_param_value("zone_id"));
      for (auto& t : tables) {
        if (!zone || t["zone_id"] == *zone) list.push_back(table_entry(t));
      }
      return answer(res, 200, list);
    }
    if (s.size() == 1 && m == "POST") {
      if (!body.is_object() || !body.contains("zone_id")) return refuse(res, 422, "zone_id kell");
      // The new id replaces one sent in the body.
      json t = normalise_table(body, ++next_id);
      tables.push_back(t);
      return answer(res, 201, {{"table", t}});
    }
    if (s.size() == 2 && s[1] == "layout" && m == "PUT") {
      // A missing member reads as null and fails the array test, so the const body["tables"] below
      // is reached only when the key exists.
      if (!body.is_object() || !body.value("tables", json()).is_array()) return refuse(res, 422, "tables kell");
      for (const auto& placed : body["tables"]) {
        // Placements are applied one after another. An unknown id ends the request with 404, and
        // the placements before it stay in effect.
        json* t = placed.contains("id") && placed["id"].is_number_integer() ? find(tables, placed["id"].get<long long>()) : nullptr;
        if (!t) return refuse(res, 404, "Ismeretlen asztal");
        // Only position, size, shape and rotation are copied, so a layout cannot alter a table's
        // status or zone.
        for (const char* k : {"pos_x", "pos_y", "width", "height", "shape", "rotation"}) {
          if (placed.contains(k)) (*t)[k] = placed[k];
        }
      }
      return answer(res, 200, {{"success", true}, {"updated", body["tables"].size()}});
    }
    // Everything below needs an existing table, so a missing, malformed or unknown id ends here
    // with 404.
    auto id = s.size() >= 2 ? id_of(s[1]) : std::nullopt;
    json* t = id ? find(tables, *id) : nullptr;
    if (!t) return refuse(res, 404, "Az asztal nem található");
    if (s.size() == 2 && m == "DELETE") {
      // An open order refers to its table by id, and close has to find that table to free it. Past
      // orders do not hold a table back.
      if (open_order_of(*id)) return refuse(res, 409, "Az asztalon nyitott rendelés van");
      // The erase invalidates t, so nothing after this loop may use it.
      for (auto it = tables.begin(); it != tables.end(); ++it) {
        if ((*it)["id"] == *id) {
          tables.erase(it);
          break;
        }
      }
      // 204 carries no body, which is why the status is set directly instead of through answer.
      res.status = 204;
      return;
    }
    if (s.size() != 3 || m != "POST") return refuse(res, 404, "Not Found");
    const std::string& action = s[2];
    if (action == "open") {
      // Both the status and the orders are checked, because a seeded table can be occupied without
      // having an order. A reserved table may be opened.
      if ((*t)["status"] == "occupied" || (*t)["status"] == "billing" || open_order_of(*id))
        return refuse(res, 409, "Az asztal már foglalt");
      // Wrapping the defaults in json makes value() hand back the member as it is, so a
      // guest_count of another type is stored and not converted.
      json order = {{"id", ++next_id},
                    {"table_id", *id},
                    {"guest_count", body.value("guest_count", json(1))},
                    {"waiter_name", body.value("waiter_name", json(""))},
                    {"notes", body.value("notes", json(""))},
                    {"status", "open"},
                    {"items", json::array()},
                    {"payments", json::array()}};
      orders.push_back(order);
      (*t)["status"] = "occupied";
      (*t)["active_waiter_name"] = order["waiter_name"];
      return answer(res, 200, {{"success", true}, {"order", order_view(order)}});
    }
    if (action == "transfer") {
      json* order = open_order_of(*id);
      if (!order) return refuse(res, 409, "Az asztalon nincs nyitott rendelés");
      // value() throws on anything but an object, so is_object has to come first. A missing or
      // non-integer target becomes nullopt and ends in the 404 below.
      auto to = body.is_object() && body.value("to_table_id", json()).is_number_integer()
                    ? std::optional<long long>(body["to_table_id"].get<long long>())
                    : std::nullopt;
      json* target = to ? find(tables, *to) : nullptr;
      if (!target) return refuse(res, 404, "A cél-asztal nem található");
      // A reserved target is refused as well. After this check only table_id changes on the order,
      // so its lines and payments move with it, and the status is copied so that a table in
      // billing arrives as billing.
      if ((*target)["status"] != "free") return refuse(res, 409, "A cél-asztal nem szabad");
      (*order)["table_id"] = *to;
      (*target)["status"] = (*t)["status"];
      (*target)["active_waiter_name"] = (*t)["active_waiter_name"];
      (*t)["status"] = "free";
      (*t)["active_waiter_name"] = nullptr;
      return answer(res, 200, {{"success", true}});
    }
    if (action == "liberate") {
      // An order blocks this as soon as one line is not cancelled, paid lines included. One
      // without such lines is marked cancelled instead of closed, and a table with no order at all
      // is simply set free.
      json* order = open_order_of(*id);
      if (order) {
        for (const auto& l : (*order)["items"]) {
          if (l["status"] != "cancelled") return refuse(res, 409, "Az asztalon rögzített tételek vannak");
        }
        (*order)["status"] = "cancelled";
      }
      (*t)["status"] = "free";
      (*t)["active_waiter_name"] = nullptr;
      return answer(res, 200, {{"success", true}});
    }
    refuse(res, 404, "Not Found");
  }

  // Call it after the payment has been appended and close has had its chance to run: back() needs
  // at least one payment, and order_closed reads the status. A closed order reports 0 outright,
  // because remaining_of leaves full payments out.
  json payment_answer(json& order) {
    return {{"success", true},
            {"order_closed", order["status"] == "closed"},
            {"paid_amount", order["payments"].back()["amount"]},
            {"remaining_amount", order["status"] == "closed" ? 0.0 : remaining_of(order)}};
  }

  // Handles POST orders/ID/ACTION and nothing else.
  void serve_orders(const std::string& m, const std::vector<std::string>& s, const json& body,
                    httplib::Response& res) {
    auto id = s.size() == 3 ? id_of(s[1]) : std::nullopt;
    json* o = id ? find(orders, *id) : nullptr;
    if (!o || m != "POST") return refuse(res, 404, "A rendelés nem található");
    // Stops a closed or cancelled order from taking more lines or being paid a second time.
    if ((*o)["status"] != "open") return refuse(res, 409, "A rendelés már lezárult");
    const std::string& action = s[2];
    if (action == "items") {
      // Missing members read as null and fail their type tests, so the const [] lookups that
      // follow find their keys.
      if (!body.is_object() || !body.value("product_name", json()).is_string() ||
          !body.value("quantity", json()).is_number_integer() || !body.value("unit_price", json()).is_number())
        return refuse(res, 422, "Hiányos tétel");
      long long qty = body["quantity"].get<long long>();
      double unit = body["unit_price"].get<double>();
      // total_price is stored with the line: 3 at 1200 gives 3600. Taking the id from the shared
      // counter keeps it unique across orders, so serve_line needs no order id.
      json line = {{"id", ++next_id},
                   {"product_id", body.value("product_id", json(nullptr))},
                   {"product_name", body["product_name"]},
                   {"quantity", qty},
                   {"unit_price", unit},
                   {"total_price", unit * static_cast<double>(qty)},
                   {"status", "ordered"},
                   {"course", body.value("course", json("main"))},
                   {"notes", body.value("notes", json(nullptr))}};
      (*o)["items"].push_back(line);
      return answer(res, 201, line);
    }
    // Every action other than "items" passes through here, so an unknown action without a payment
    // method gets 422, not 404. A body that is no object yields an empty method, so past this
    // check the body is known to be an object.
    std::string method = body.is_object() ? body.value("payment_method", std::string()) : "";
    if (method.empty()) return refuse(res, 422, "payment_method kell");
    if (action == "pay") {
      // Read before the payment is added. With a subtotal of 5000, a partial payment of 2000 and a
      // service charge of 500, the payment recorded is 3000 + 500 = 3500.
      double remaining = remaining_of(*o);
      double service = number(body, "service_charge");
      (*o)["payments"].push_back({{"kind", "full"},
                                   {"amount", remaining + service},
                                   {"payment_method", method},
                                   {"service_charge", service},
                                   {"notes", body.value("notes", json(nullptr))}});
      close(*o, method);
      return answer(res, 200, payment_answer(*o));
    }
    if (action == "pay-items") {
      if (!body.value("items", json()).is_array() || body["items"].empty())
        return refuse(res, 422, "Nincs kiválasztott tétel");
      // All picks are resolved and checked before a line is marked, so a refused request leaves
      // the order as it was. The pointers hold because the items array is not resized in between.
      std::vector<json*> chosen;
      for (const auto& pick : body["items"]) {
        json* line = nullptr;
        for (auto& l : (*o)["items"]) {
          // A pick without an item_id compares as null, which equals no line id, and falls through
          // to the 404.
          if (pick.is_object() && l["id"] == pick.value("item_id", json())) line = &l;
        }
        if (!line) return refuse(res, 404, "Ismeretlen tétel");
        if ((*line)["status"] == "paid" || (*line)["status"] == "cancelled")
          return refuse(res, 409, "A tétel már ki van fizetve");
        chosen.push_back(line);
      }
      double amount = 0;
      json ids = json::array();
      for (json* l : chosen) {
        // A line is paid whole, at its stored total_price; a pick carries no quantity of its own.
        amount += (*l)["total_price"].get<double>();
        (*l)["status"] = "paid";
        ids.push_back((*l)["id"]);
      }
      (*o)["payments"].push_back({{"kind", "items"}, {"amount", amount}, {"payment_method", method}, {"items", ids}});
      // remaining_of does not go below zero, so this means nothing is left. Paying the 3000 line
      // of a 5000 order leaves 2000 and the order open; paying the 2000 line then closes it.
      if (remaining_of(*o) <= 0) close(*o, method);
      return answer(res, 200, payment_answer(*o));
    }
    if (action == "pay-partial") {
      // A missing or non-numeric amount reads as 0 and is refused below.
      double amount = number(body, "amount");
      double remaining = remaining_of(*o);
      if (amount <= 0) return refuse(res, 422, "Érvénytelen összeg");
      // Half a unit of tolerance applies in both directions. With 1000 owed, 1000.5 is accepted
      // and 1001 refused, while 999.5 leaves 0.5 and still closes the order.
      if (amount > remaining + 0.5) return refuse(res, 422, "Az összeg több a hátraléknál");
      (*o)["payments"].push_back({{"kind", "partial"}, {"amount", amount}, {"payment_method", method}});
      if (remaining_of(*o) <= 0.5) close(*o, method);
      return answer(res, 200, payment_answer(*o));
    }
    refuse(res, 404, "Not Found");
  }

  // Changes or removes one line by its own id. The order needs no update, since its subtotal is
  // summed from the lines on demand.
  void serve_line(const std::string& m, const std::vector<std::string>& s, const json& body,
                  httplib::Response& res) {
    auto id = s.size() == 2 ? id_of(s[1]) : std::nullopt;
    json* line = nullptr;
    json* o = id ? line_owner(*id, &line) : nullptr;
    if (!o) return refuse(res, 404, "A tétel nem található");
    // Payments already recorded include this line's price, so changing it would make them
    // disagree. The lines that close marks as paid are covered too.
    if ((*line)["status"] == "paid") return refuse(res, 409, "Kifizetett tétel nem módosítható");
    if (m == "PATCH") {
      // The integer test has to precede the lookup and the range test. The new total comes from
      // the line's stored unit price: changing 3 to 4 at 1200 gives 4800.
      if (!body.is_object() || !body.value("quantity", json()).is_number_integer() || body["quantity"].get<long long>() < 1)
        return refuse(res, 422, "Érvénytelen mennyiség");
      (*line)["quantity"] = body["quantity"];
      (*line)["total_price"] = (*line)["unit_price"].get<double>() * body["quantity"].get<double>();
      return answer(res, 200, *line);
    }
    if (m == "DELETE") {
      // The line is removed outright, not marked cancelled, and the line pointer is invalid
      // afterwards. An order whose last line goes stays open until it is liberated or paid.
      auto& items = (*o)["items"];
      for (auto it = items.begin(); it != items.end(); ++it) {
        if ((*it)["id"] == *id) {
          items.erase(it);
          break;
        }
      }
      return answer(res, 200, {{"success", true}});
    }
    refuse(res, 404, "Not Found");
  }

  void serve_reservations(const std::string& m, const std::vector<std::string>& s, const json& body,
                          const httplib::Request& req, httplib::Response& res) {
    if (s.size() == 1 && m == "GET") {
      json list = json::array();
      for (const auto& r : reservations) {
        // Both filters apply when both are given.
        if (req.has_param("status") && r["status"] != req.get_param_value("status")) continue;
        // The date is compared as a prefix of reservation_time, so a bare day matches every time
        // on that day as long as the text begins with it.
        if (req.has_param("date") && r["reservation_time"].get<std::string>().rfind(req.get_param_value("date"), 0) != 0)
          continue;
        list.push_back(r);
      }
      return answer(res, 200, list);
    }
    if (s.size() == 1 && m == "POST") {
      if (!body.is_object() || !body.value("table_id", json()).is_number_integer() ||
          !body.value("guest_name", json()).is_string() || !body.value("reservation_time", json()).is_string())
        return refuse(res, 422, "Hiányos foglalás");
      json* t = find(tables, body["table_id"].get<long long>());
      if (!t) return refuse(res, 404, "Az asztal nem található");
      // Extra members of the body are kept. set_table_reserved is an instruction to the server and
      // is dropped, while id, table_number and status are overwritten whatever the caller sent.
      json r = body;
      r.erase("set_table_reserved");
      r["id"] = ++next_id;
      r["table_number"] = (*t)["table_number"];
      r["status"] = "confirmed";
      if (!r.contains("guest_count")) r["guest_count"] = 2;
      if (!r.contains("duration_minutes")) r["duration_minutes"] = 120;
      reservations.push_back(r);
      // Only a free table becomes reserved; one with guests keeps its status.
      if (body.value("set_table_reserved", false) && (*t)["status"] == "free") (*t)["status"] = "reserved";
      return answer(res, 201, r);
    }
    auto id = s.size() == 2 ? id_of(s[1]) : std::nullopt;
    json* r = id ? find(reservations, *id) : nullptr;
    if (!r) return refuse(res, 404, "A foglalás nem található");
    if (m == "PATCH") {
      if (!body.is_object()) return refuse(res, 422, "Hiányos módosítás");
      // The id is skipped so the reservation can still be found under its path. The table's status
      // is left alone, whatever the new values are.
      for (const auto& [k, v] : body.items()) {
        if (k != "id") (*r)[k] = v;
      }
      return answer(res, 200, *r);
    }
    if (m == "DELETE") {
      // Taken before the erase, which invalidates r.
      long long table_id = (*r)["table_id"].get<long long>();
      for (auto it = reservations.begin(); it != reservations.end(); ++it) {
        if ((*it)["id"] == *id) {
          reservations.erase(it);
          break;
        }
      }
      json* t = find(tables, table_id);
      // If guests have been seated in the meantime the table is occupied by now and must stay so.
      if (t && (*t)["status"] == "reserved") (*t)["status"] = "free";
      res.status = 204;
      return;
    }
    refuse(res, 404, "Not Found");
  }

  // Returns false only for requests left to the caller. Once the path carries the prefix the
  // request counts as handled, even when the answer is an error.
  bool serve(const httplib::Request& req, httplib::Response& res) {
    const std::string& m = req.method;
    if (m == "GET" && req.path == "/api/products") {
      // With no products loaded even the menu's request is passed on.
      if (products.empty() || req.get_param_value("in_stock") != "false") return false;
      answer(res, 200, products);
      return true;
    }
    if (req.path.rfind(kPrefix, 0) != 0) return false;
    auto s = segments(req.path.substr(std::string(kPrefix).size()));
    // An empty body becomes {}, so actions like liberate need none. Parsing without exceptions
    // yields a discarded value on bad JSON. Arrays and plain values do get through, hence the
    // is_object tests in the handlers.
    json body = req.body.empty() ? json::object() : json::parse(req.body, nullptr, false);
    if (body.is_discarded()) {
      refuse(res, 400, "A kérés törzse nem JSON");
      return true;
    }
    if (s[0] == "zones" && s.size() == 1 && m == "GET") {
      json list = json::array();
      for (const auto& z : zones) list.push_back(zone_view(z));
      answer(res, 200, list);
    } else if (s[0] == "zones" && s.size() == 1 && m == "POST") {
      if (!body.is_object() || !body.value("name", json()).is_string()) {
        refuse(res, 422, "name kell");
        return true;
      }
      json z = {{"id", ++next_id},
                {"name", body["name"]},
                {"zone_type", body.value("zone_type", json("indoor"))},
                {"color", body.value("color", json("#10b981"))}};
      zones.push_back(z);
      answer(res, 201, zone_view(z));
    } else if (s[0] == "tables") {
      serve_tables(m, s, body, req, res);
    } else if (s[0] == "orders") {
      serve_orders(m, s, body, res);
    } else if (s[0] == "order-items") {
      serve_line(m, s, body, res);
    } else if (s[0] == "reservations") {
      serve_reservations(m, s, body, req, res);
    } else {
      refuse(res, 404, "Not Found");
    }
    return true;
  }
};

FakeHospitality::FakeHospitality() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr can delete Impl only where the type is complete.
FakeHospitality::~FakeHospitality() = default;

void FakeHospitality::load(const json& floor) {
  if (!floor.is_object()) throw std::invalid_argument("fake hospitality: a floor must be an object");
  // The new floor is built aside and moved in at the end, so a seed that throws leaves the current
  // state untouched.
  Impl fresh;
  for (const char* list : {"zones", "tables", "products"}) {
    if (floor.contains(list) && !floor.at(list).is_array())
      throw std::invalid_argument(std::string("fake hospitality: ") + list + " must be an array");
  }
  fresh.zones = floor.value("zones", json::array());
  fresh.products = floor.value("products", json::array());
  for (const auto& t : floor.value("tables", json::array())) {
    // The default argument is evaluated for each table, so the counter also moves for those that
    // bring an id. After a table with id 1, a second one without an id gets 1002.
    long long id = t.value("id", ++fresh.next_id);
    fresh.tables.push_back(Impl::normalise_table(t, id));
  }
  *impl_ = std::move(fresh);
}

// Returns copies, so a test may change the result freely. Closed and cancelled orders are
// included.
json FakeHospitality::state() const {
  json zones = json::array();
  for (const auto& z : impl_->zones) zones.push_back(impl_->zone_view(z));
  json orders = json::array();
  for (const auto& o : impl_->orders) {
    json v = Impl::order_view(o);
    v["items"] = o["items"];
    orders.push_back(v);
  }
  return {{"zones", zones}, {"tables", impl_->tables}, {"orders", orders}, {"reservations", impl_->reservations}};
}

bool FakeHospitality::serve(const httplib::Request& req, httplib::Response& res) {
  return impl_->serve(req, res);
}

}  // namespace pos::test

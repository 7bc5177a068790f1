#pragma once
// The restaurant side of the stand-in backend: zones, tables, open table orders with their
// lines and payments, reservations and the menu's product list, kept as state so that a test
// can play a whole evening against it.
//
// Seeded with a floor (all members optional):
//
//   {"zones": [{"id": 1, "name": "Terem", "zone_type": "indoor", "color": "#10b981"}],
//    "tables": [{"id": 1, "zone_id": 1, "table_number": 1, "seats": 4, ...}],
//    "products": [{"id": 42, "name": "Gulyás", "price": 2490, "category_name": "Levesek"}]}
//
// An order's subtotal is the sum of its lines that are not cancelled; its total_amount is
// what is still open (the subtotal less what item and partial payments have paid); its
// payments list what was paid on it, each with its kind ("full", "items", "partial"). The
// products answer GET /api/products only for the menu's request (in_stock=false), so the
// catalog pull still sees the shop.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace pos::test {

class FakeHospitality {
 public:
  FakeHospitality();
  ~FakeHospitality();

  // Replaces the whole state with a new floor; orders, payments and reservations start empty.
  void load(const nlohmann::json& floor);
  // Everything it holds: zones, tables, orders (with lines and payments), reservations.
  nlohmann::json state() const;
  // true: the request was a hospitality one and is answered. The caller serialises calls.
  bool serve(const httplib::Request& req, httplib::Response& res);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pos::test

#pragma once
// The fake backend's web shop: web orders with their states, Foxpost parcels and labels, and
// companion (phone scanner) sessions with a queue of scans that a test feeds.
//
//   {
//     "orders": [{"pid": "wo-1", "order_number": "WEB-1001", "status": "pending",
//                 "shipping_provider": "foxpost", "customer_phone": null, ...}]
//   }
//
// GET /api/orders (limit, status) lists the orders in their order; PATCH
// /api/orders/{pid}/status ({status}) changes one and answers it (404 JSON for an unknown pid).
// POST /api/orders/{pid}/foxpost/parcel creates the parcel (a barcode "CLFOX" + number on the
// order) when the order or the body's "recipient_phone" has a phone number, else refuses with
// 422 and a text asking for the phone number; an order with a parcel already is refused with
// 409 "Parcel already exists". GET /api/orders/{pid}/foxpost/label answers a small PDF for an
// order with a barcode (fake_documents.hpp: Code 128 of the barcode), else 404 "Not Found".
// POST /api/pos/companion/session ({session_id, device_name}) resumes a live session or opens
// a new one with a six-digit pairing code; GET /api/pos/companion/events?session_id= hands out
// (and empties) the session's queue, 404 for an unknown session.
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace pos::test {

struct WebShopAnswer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

class FakeWebShop {
 public:
  // Orders as above; enables the web shop and the companion sessions. Sessions stay.
  void set(const nlohmann::json& shop);
  bool enabled() const;

  // nullopt: not a web shop route (or the shop is off).
  std::optional<WebShopAnswer> serve(const std::string& method, const std::string& path,
                                     const std::map<std::string, std::string>& query,
                                     const std::string& body);

  // Queues scans for the session (the newest one when `session_id` is empty); false when
  // there is no such session.
  bool feed(const nlohmann::json& events, const std::string& session_id = "");
  // Ends every session: the next poll of each gets 404.
  void forget_sessions();
  // {"orders": [...], "sessions": [{session_id, pairing_code, device_name, queued}], "newest"}
  nlohmann::json state() const;

  // POST /__fake/web-shop (body as above), GET /__fake/web-shop (state), POST
  // /__fake/companion/scans (an event, a list of them, or {"session_id", "events"}; 409 without
  // a session), POST /__fake/companion/forget. nullopt: not one of these.
  std::optional<WebShopAnswer> control(const std::string& method, const std::string& path,
                                       const std::string& body);

 private:
  struct Session {
    std::string pairing_code;
    std::string device_name;
    std::deque<nlohmann::json> queue;
  };

  nlohmann::json* order(const std::string& pid);
  WebShopAnswer parcel(nlohmann::json& order, const std::string& body);

  mutable std::mutex mu_;
  bool enabled_ = false;
  nlohmann::json orders_ = nlohmann::json::array();
  std::map<std::string, Session> sessions_;
  std::string newest_;
  int opened_ = 0;
  int parcels_ = 0;
};

}  // namespace pos::test

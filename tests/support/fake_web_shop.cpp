/*
 * Serves web shop orders and companion scan sessions from memory, for tests that need a backend to
 * talk to. One mutex guards the orders, the sessions and the counters. Requests go through serve,
 * which answers nothing until set has stored orders; parcel and status calls change the stored
 * order in place, so later lists, labels and state show the change. Scans travel the other way:
 * feed queues them on a session and the next events poll drains them. The control routes reach the
 * same methods over HTTP.
 */
#include "support/fake_web_shop.hpp"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "support/fake_documents.hpp"
#include "support/json_text.hpp"
#include "support/path_segments.hpp"

namespace pos::test {

namespace {

using nlohmann::json;

WebShopAnswer answer(int status, const json& body) { return {status, body.dump(), "application/json"}; }

}  // namespace

// All checks run before the lock and the first assignment, so a refused seed leaves the earlier
// orders in place. The parcel counter is not reset, so barcodes keep counting up across seeds.
void FakeWebShop::set(const json& shop) {
  if (!shop.is_object()) throw std::invalid_argument("fake web shop: expects an object");
  json orders = shop.value("orders", json::array());
  if (!orders.is_array()) throw std::invalid_argument("fake web shop: orders must be an array");
  for (const auto& o : orders) {
    if (!o.is_object() || !o.contains("pid")) throw std::invalid_argument("fake web shop: every order needs a pid");
  }
  std::lock_guard lock(mu_);
  orders_ = std::move(orders);
  enabled_ = true;
}

bool FakeWebShop::enabled() const {
  std::lock_guard lock(mu_);
  return enabled_;
}

// Points into orders_, so the caller must hold mu_ for as long as it uses the result. With
// duplicate pids the first order wins.
json* FakeWebShop::order(const std::string& pid) {
  for (auto& o : orders_) {
    if (text_of(o, "pid") == pid) return &o;
  }
  return nullptr;
}

// Runs under the lock serve holds. The existing barcode is checked first, so a repeated request
// gets 409 even without a phone number.
WebShopAnswer FakeWebShop::parcel(json& o, const std::string& body) {
  if (!text_of(o, "foxpost_barcode").empty()) {
    return answer(409, {{"error", "Parcel already exists for this order"}, {"foxpost_barcode", o["foxpost_barcode"]}});
  }
  // With exceptions off, malformed JSON gives a discarded value, which is not an object; the phone
  // then falls back to the order's customer_phone.
  json sent = json::parse(body.empty() ? "{}" : body, nullptr, false);
  std::string phone = sent.is_object() ? text_of(sent, "recipient_phone") : "";
  if (phone.empty()) phone = text_of(o, "customer_phone");
  if (phone.empty()) {
    return answer(422, {{"error", "A címzett telefonszáma hiányzik (recipient phone required)"}});
  }
  char barcode[32];
  // The number is padded to seven digits: the first parcel gets CLFOX0000001.
  std::snprintf(barcode, sizeof barcode, "CLFOX%07d", ++parcels_);
  o["foxpost_barcode"] = barcode;
  o["recipient_phone"] = phone;
  return answer(201, {{"barcode", barcode}, {"order_pid", o["pid"]}});
}

std::optional<WebShopAnswer> FakeWebShop::serve(const std::string& method, const std::string& raw_path,
                                                const std::map<std::string, std::string>& query,
                                                const std::string& body) {
  // Held for the whole request. The mutex is not recursive, so order and parcel must not lock it
  // again.
  std::lock_guard lock(mu_);
  if (!enabled_) return std::nullopt;
  auto seg = path_segments(raw_path);
  auto param = [&](const char* key) {
    auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
  };

  if (method == "POST" && raw_path == "/api/pos/companion/session") {
    json sent = json::parse(body, nullptr, false);
    std::string asked = sent.is_object() ? text_of(sent, "session_id") : "";
    std::string device = sent.is_object() ? text_of(sent, "device_name") : "";
    // An unknown id is not adopted: the client gets a fresh one and must use that. A resumed
    // session keeps its first device name and its queue.
    if (asked.empty() || !sessions_.count(asked)) {
      ++opened_;
      asked = "cs-" + std::to_string(opened_);
      char code[8];
      // The remainder is below 900000, so the code stays within 100000 to 999999. Session 1 gets
      // 237911; session 7 wraps (965377 becomes 65377) and gets 165377.
      std::snprintf(code, sizeof code, "%06d", 100000 + (opened_ * 137911) % 900000);
      sessions_[asked] = Session{code, device, {}};
    }
    // Resuming counts too, so feed without an id reaches the session asked for last.
    newest_ = asked;
    const Session& s = sessions_[asked];
    return answer(200, {{"session_id", asked}, {"pairing_code", s.pairing_code}, {"device_name", s.device_name}});
  }
  if (method == "GET" && raw_path == "/api/pos/companion/events") {
    auto it = sessions_.find(param("session_id"));
    if (it == sessions_.end()) return answer(404, {{"error", "Session not found"}});
    json events = json::array();
    for (auto& e : it->second.queue) events.push_back(std::move(e));
    it->second.queue.clear();
    return answer(200, events);
  }

  if (seg.size() < 2 || seg[0] != "api" || seg[1] != "orders") return std::nullopt;
  if (method == "GET" && seg.size() == 2) {
    size_t limit = 100;
    try {
      // Text that is not a number throws and leaves the limit at 100; a limit of 0 lists nothing.
      if (!param("limit").empty()) limit = std::stoul(param("limit"));
    } catch (const std::exception&) {
    }
    std::string status = param("status");
    json list = json::array();
    for (const auto& o : orders_) {
      // Counts matches, not orders looked at, so a status filter can still fill the limit from
      // later orders.
      if (list.size() >= limit) break;
      if (status.empty() || text_of(o, "status") == status) list.push_back(o);
    }
    return answer(200, list);
  }
  if (seg.size() < 4) return std::nullopt;
  json* o = order(seg[2]);
  bool status_route = method == "PATCH" && seg.size() == 4 && seg[3] == "status";
  bool parcel_route = method == "POST" && seg.size() == 5 && seg[3] == "foxpost" && seg[4] == "parcel";
  bool label_route = method == "GET" && seg.size() == 5 && seg[3] == "foxpost" && seg[4] == "label";
  if (!status_route && !parcel_route && !label_route) return std::nullopt;
  // Checked only once the route is known, so an unrelated path under an unknown pid yields nullopt
  // rather than 404.
  if (!o) {
    if (label_route) return WebShopAnswer{404, "Not Found", "text/plain"};
    return answer(404, {{"error", "Order not found"}});
  }
  if (status_route) {
    json sent = json::parse(body, nullptr, false);
    std::string status = sent.is_object() ? text_of(sent, "status") : "";
    if (status.empty()) return answer(422, {{"error", "status is required"}});
    (*o)["status"] = status;
    return answer(200, *o);
  }
  if (parcel_route) return parcel(*o, body);
  std::string barcode = text_of(*o, "foxpost_barcode");
  if (barcode.empty()) return WebShopAnswer{404, "Not Found", "text/plain"};
  DocumentAnswer label = document_answer(documents().parcel_label, *o);
  return WebShopAnswer{label.status, std::move(label.body), std::move(label.content_type)};
}

bool FakeWebShop::feed(const json& events, const std::string& session_id) {
  std::lock_guard lock(mu_);
  // After forget_sessions newest_ is empty and matches no session, so the result is false.
  auto it = sessions_.find(session_id.empty() ? newest_ : session_id);
  if (it == sessions_.end()) return false;
  if (events.is_array()) {
    for (const auto& e : events) it->second.queue.push_back(e);
  } else {
    it->second.queue.push_back(events);
  }
  return true;
}

// opened_ keeps counting, so a forgotten id is never issued again: a client asking for cs-1 after
// it was the only session gets cs-2.
void FakeWebShop::forget_sessions() {
  std::lock_guard lock(mu_);
  sessions_.clear();
  newest_.clear();
}

json FakeWebShop::state() const {
  std::lock_guard lock(mu_);
  json sessions = json::array();
  for (const auto& [id, s] : sessions_) {
    sessions.push_back({{"session_id", id}, {"pairing_code", s.pairing_code}, {"device_name", s.device_name},
                        {"queued", s.queue.size()}});
  }
  return {{"orders", orders_}, {"sessions", sessions}, {"newest", newest_}};
}

// Takes no lock itself, because the methods it calls each lock mu_ and would deadlock under it.
std::optional<WebShopAnswer> FakeWebShop::control(const std::string& method, const std::string& path,
                                                  const std::string& body) {
  if (path == "/__fake/web-shop" && method == "GET") return answer(200, state());
  // An empty body becomes null, which set refuses with 400 just as it does malformed JSON.
  json sent = json::parse(body.empty() ? "null" : body, nullptr, false);
  if (path == "/__fake/web-shop" && method == "POST") {
    try {
      set(sent);
    } catch (const std::exception& e) {
      return WebShopAnswer{400, e.what(), "text/plain"};
    }
    return WebShopAnswer{204, "", "text/plain"};
  }
  if (path == "/__fake/companion/scans" && method == "POST") {
    if (sent.is_discarded() || sent.is_null()) return WebShopAnswer{400, "scans are not JSON", "text/plain"};
    // An object without "events" is queued whole, as a single scan for the newest session.
    bool wrapped = sent.is_object() && sent.contains("events");
    bool fed = wrapped ? feed(sent["events"], text_of(sent, "session_id")) : feed(sent);
    return fed ? WebShopAnswer{204, "", "text/plain"} : WebShopAnswer{409, "no companion session", "text/plain"};
  }
  if (path == "/__fake/companion/forget" && method == "POST") {
    forget_sessions();
    return WebShopAnswer{204, "", "text/plain"};
  }
  return std::nullopt;
}

}  // namespace pos::test

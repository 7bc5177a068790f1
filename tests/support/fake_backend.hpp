#pragma once
// A stand-in for the shop's backend on a loopback port: answers from a script and records
// every request it receives.
//
// Routes are keyed by method and path. A request is matched, in this order, by its exact
// target (path with query string), by its path without the query, by the longest scripted
// prefix, and otherwise gets the default answer (404). Each route holds a queue of answers:
// every request takes the next one, and the last one stays for all later requests.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace pos::test {

class FakeWebShop;

struct FakeResponse {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};
  // Hold the request until the server stops (or the hold limit passes) and never answer:
  // the client sees its own time-out or a broken connection.
  bool no_answer = false;
  // Hold the request until release() (or stop), then answer as scripted.
  bool wait_for_release = false;
  // Send the status and headers announcing the whole body, then only its first half, and
  // drop the connection: the answer's body never arrives whole.
  bool cut_body = false;
  // Append each request header ("Name: value" lines) and then the request's body to the
  // scripted body: a backend that quotes back whatever it was sent.
  bool echo_request = false;

  static FakeResponse json(int status, const nlohmann::json& body);
  static FakeResponse text(int status, std::string body, std::string content_type = "text/plain");
  static FakeResponse hang();
  // This answer, its body broken off halfway (see cut_body).
  FakeResponse cut() const;
  // This answer, echoing the request (see echo_request).
  FakeResponse echoing() const;
};

// The ways a backend fails a fetch, each by its name: not found, a server error, an answer
// that is not JSON, and `whole` (an answer that would be taken) broken off halfway.
std::vector<std::pair<std::string, FakeResponse>> failed_answers(const nlohmann::json& whole);

struct RecordedRequest {
  std::string method;
  std::string target;  // raw path with query string
  std::string path;    // decoded path without query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Case-insensitive, the first of that name.
  std::optional<std::string> header(std::string_view name) const;
  nlohmann::json to_json() const;
};

class FakeBackend {
 public:
  // Port 0 takes a free one.
  explicit FakeBackend(int port = 0);
  ~FakeBackend();
  FakeBackend(const FakeBackend&) = delete;
  FakeBackend& operator=(const FakeBackend&) = delete;

  int port() const;
  std::string url() const;  // "http://127.0.0.1:PORT"

  // Replaces the route's answers.
  void on(std::string method, std::string path, FakeResponse answer);
  void on(std::string method, std::string path, std::vector<FakeResponse> answers);
  // Matches every path that starts with `prefix`.
  void on_prefix(std::string method, std::string prefix, FakeResponse answer);
  void on_prefix(std::string method, std::string prefix, std::vector<FakeResponse> answers);
  void set_default(FakeResponse answer);
  // Adds the routes of a script (replacing routes of the same key); throws on a malformed one.
  //
  //   {
  //     "default": ANSWER,                                   optional, replaces the 404
  //     "routes": [
  //       {"method": "POST", "path": "/api/auth/refresh", "answers": [ANSWER, ...]},
  //       {"method": "GET", "prefix": "/api/products/", "answer": ANSWER}
  //     ]
  //   }
  //   ANSWER: {"status": 200, "json": VALUE | "body": "text", "content_type": "text/plain",
  //            "headers": {"Name": "value"}, "delay_ms": 0, "no_answer": false,
  //            "wait_for_release": false, "cut_body": false, "echo_request": false}
  //   Every member is optional; "json" sends VALUE compactly as application/json, "body" sends
  //   the text as text/plain unless "content_type" says otherwise.
  void load_script(const nlohmann::json& script);

  // Lets every request held by `wait_for_release` answer, including later ones.
  void release();

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(std::string_view method, std::string_view path) const;
  void clear_requests();
  // Waits until at least `count` requests have arrived; false when `limit` passes first.
  bool wait_for_requests(size_t count, std::chrono::milliseconds limit) const;

  // A small shop behind the routes the till's sync and sign-in use, answering whatever no
  // scripted route answers (a script still wins, to inject failures):
  //
  //   {
  //     "device_token": "dev",        optional; when set, the staff list and the sign-in
  //                                   want "Bearer dev"
  //     "categories": [...], "products": [...], "customers": [...],   backend objects as sent
  //     "staff": [{"pid": "u1", "name": "Anna", "role": "staff", "pin": "1234"}]
  //   }
  //
  // GET /api/categories, /api/customers (limit) and /api/products (limit, offset; is_active=true
  // and is_dropship=false leave out what they name; search: only products whose sku or barcode
  // is the text, or whose name holds it, ignoring case); GET /api/auth/staff (staff without pins);
  // POST /api/auth/pin-login ({user_pid, pin}: 401 when wrong, else {token, refresh_token,
  // user}); POST /api/auth/set-pin (a signed-in cashier's token; {pin} of 4 to 8 digits, else
  // 422); POST /api/auth/refresh (a cashier's refresh token); POST /api/sync/TYPE/ACTION/ID
  // (kept, answered 200; one whose Idempotency-Key was kept before is answered 200 and not
  // kept again); POST /api/orders/PID/invoice (a body with client_name: 201 and a new invoice
  // {id, number "DEMO-00001", …, url, pdf_url, status "issued"}, numbered in order; asked
  // again for the same order, 200 and the invoice issued before; else 422); GET the invoice's
  // url or pdf_url (/invoices/NUMBER[.pdf]: its PDF with the number, lines and total); POST
  // /api/stock/audits/pdf (the stock-taking report's PDF with its rows; 422 without items);
  // POST /api/catalog/lookup ({barcode}: "found" with the product of the member
  // "central_catalog", {"BARCODE": {name, brand, ...}}, else "not_found"); POST /api/products
  // (quick creation: {name, sku, price, ...}; 201 and the new product, listed from then on;
  // 409 for a sku listed already, 422 without name or sku); POST /api/products/quick-update
  // ({pid} or {barcode}: the product of that pid, else of that sku or barcode, keeps the
  // stock_quantity (also as total_stock), price, store_price, category_id and is_active sent,
  // and is answered; 404 for none, 422 for a negative or fractional stock or a negative price).
  // The PDFs are fake_documents.hpp's.
  // The member "repairs" adds the repair desk (fake_repairs.hpp).
  // Replaces any earlier shop; what was pushed starts empty.
  void set_shop(const nlohmann::json& shop);
  // Every item pushed to the shop, in arrival order:
  // {entity_type, action, entity_id, authorization, idempotency_key, body (the JSON sent, or
  // the raw text)}.
  nlohmann::json shop_synced() const;

  // Web orders, Foxpost parcels and companion sessions (fake_web_shop.hpp); off until set.
  FakeWebShop& web_shop();
  // The restaurant service with its state (fake_hospitality.hpp), seeded with a floor.
  void set_hospitality(const nlohmann::json& floor);
  // The ticketing service seeded as by POST /__fake/ticketing (fake_ticketing.hpp).
  void set_ticketing(const nlohmann::json& seed);

  // For users in another process: GET /__fake/requests (the log as a JSON array of
  // {method, target, path, headers: [[name, value], ...], body}), DELETE /__fake/requests,
  // POST /__fake/script (body: a script as above), POST /__fake/release, POST /__fake/shop
  // (body: a shop as above), GET /__fake/synced (shop_synced), GET /__fake/staff (the shop's
  // staff with their current PINs), the web shop's routes (fake_web_shop.hpp), POST
  // /__fake/ticketing (body: a ticketing seed, fake_ticketing.hpp), GET /__fake/ticketing (its
  // state), POST /__fake/hospitality (body: a floor) and GET /__fake/hospitality (its state).
  // Not recorded.
  void enable_control_routes();
  // Longest a no-answer request is held.
  void set_hold_limit(std::chrono::milliseconds limit);

  // Idempotent; held requests are let go.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pos::test

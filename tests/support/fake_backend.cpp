/*
 * Runs an HTTP backend on loopback inside the calling process, answering from scripts and from
 * small simulated services. An ordinary request is recorded first, then answered by the first
 * source that knows it: an exact scripted route, the longest scripted prefix, a standard OPTIONS
 * reply, hospitality, the shop, the web shop, ticketing, and last the default answer. The scripts,
 * the records and the shop's data are guarded by one mutex; its condition variable wakes callers
 * waiting for requests as well as answers being held back. Stopping first lets held answers go,
 * then ends the server and joins its thread.
 */
#include "support/fake_backend.hpp"
#include "support/fake_documents.hpp"
#include "support/fake_repairs.hpp"
#include "support/fake_ticketing.hpp"
#include "support/fake_web_shop.hpp"

#include <httplib.h>

#include "support/fake_hospitality.hpp"
#include "support/json_text.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace pos::test {

FakeResponse FakeResponse::json(int status, const nlohmann::json& body) {
  FakeResponse r;
  r.status = status;
  r.body = body.dump();
  return r;
}

FakeResponse FakeResponse::text(int status, std::string body, std::string content_type) {
  FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  return r;
}

// Changes a copy, so the answer it is called on can still be used whole.
FakeResponse FakeResponse::cut() const {
  FakeResponse r = *this;
  r.cut_body = true;
  return r;
}

// Each failure is paired with a name for test messages. The 404 carries readable JSON and the cut
// body comes with status 200, so a client that checks only the body or only the status misses one
// of them.
std::vector<std::pair<std::string, FakeResponse>> failed_answers(const nlohmann::json& whole) {
  return {{"404", FakeResponse::json(404, {{"pid", "x"}})},
          {"500", FakeResponse::text(500, "hiba")},
          {"not JSON", FakeResponse::text(200, "<html>")},
          {"body cut", FakeResponse::json(200, whole).cut()}};
}

FakeResponse FakeResponse::echoing() const {
  FakeResponse r = *this;
  r.echo_request = true;
  return r;
}

// The other members do not matter here: `handle` holds the request until the hold limit or the
// stop, then sends its own 504.
FakeResponse FakeResponse::hang() {
  FakeResponse r;
  r.no_answer = true;
  return r;
}

namespace {

// One set of document writers for the whole process, made on first use and shared by every backend
// in it.
FakeDocuments& writers() {
  static FakeDocuments w;
  return w;
}

}  // namespace

// Takes no lock, so call it before a running backend can be asked for a document.
void use_documents(FakeDocuments w) { writers() = std::move(w); }
const FakeDocuments& documents() { return writers(); }

namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which plain char can hold for bytes above
           // 127; hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Turns one scripted answer into a response. Absent members take defaults, so {} is status 200
// with an empty text body. A member of the wrong type throws, which the control route reports as
// 400.
FakeResponse answer_from_json(const nlohmann::json& j) {
  FakeResponse r;
  r.status = j.value("status", 200);
  // `json` wins over `body` and keeps the response's default content type, while `body` is sent as
  // plain text. An explicit `content_type` comes afterwards and overrides either.
  if (j.contains("json")) {
    r.body = j.at("json").dump();
  } else {
    r.body = j.value("body", std::string());
    r.content_type = "text/plain";
  }
  if (j.contains("content_type")) r.content_type = j.at("content_type").get<std::string>();
  if (j.contains("headers")) {
    for (const auto& [name, value] : j.at("headers").items()) {
      r.headers.emplace_back(name, value.get<std::string>());
    }
  }
  r.delay = std::chrono::milliseconds(j.value("delay_ms", 0));
  r.no_answer = j.value("no_answer", false);
  r.wait_for_release = j.value("wait_for_release", false);
  r.cut_body = j.value("cut_body", false);
  r.echo_request = j.value("echo_request", false);
  return r;
}

}  // namespace

// Names are compared without regard to case, and the first of several equal headers is returned.
// No such header gives nullopt, which differs from a header with an empty value.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) return v;
  }
  return std::nullopt;
}

nlohmann::json RecordedRequest::to_json() const {
  // Headers become an array of [name, value] pairs rather than an object, so that a header sent
  // twice appears twice.
  nlohmann::json h = nlohmann::json::array();
  for (const auto& [k, v] : headers) h.push_back({k, v});
  return {{"method", method}, {"target", target}, {"path", path}, {"headers", h}, {"body", body}};
}

// All the state behind FakeBackend. It sits on the heap at a fixed address, which the server's
// handler and the listening thread rely on, as both keep a reference to it.
struct FakeBackend::Impl {
  using Key = std::pair<std::string, std::string>;
  using Queue = std::deque<FakeResponse>;

  httplib::Server server;
  std::thread thread;
  int port = 0;

  // Guards the members that handlers and test threads share. It is not recursive: code that holds
  // it must not call FakeBackend's public methods that lock it.
  std::mutex mu;
  // Notified on a new request, on release and on stop, so each wait checks its own condition
  // again.
  std::condition_variable cv;
  std::map<Key, Queue> exact;
  std::map<Key, Queue> prefix;
  FakeResponse fallback = FakeResponse::json(404, {{"error", "Not Found"}});
  std::vector<RecordedRequest> requests;
  // While this is false, paths under /__fake/ are recorded and answered like any other.
  bool control = false;
  // Stays true once set, so answers with `wait_for_release` that are asked for after the first
  // release do not wait at all.
  bool released = false;
  // What the held answers watch for; `stopped` makes a second `stop` return early. Both are set in
  // the same locked step.
  bool stopping = false;
  bool stopped = false;
  std::chrono::milliseconds hold_limit{std::chrono::seconds(60)};

  // The simulated shop's seed and everything that has happened to it since. Loading a seed
  // replaces the whole struct, so sessions, kept sync items, invoices and counters start afresh
  // with it.
  struct Shop {
    bool enabled = false;
    std::optional<std::string> device_token;
    nlohmann::json categories = nlohmann::json::array();
    nlohmann::json products = nlohmann::json::array();
    nlohmann::json customers = nlohmann::json::array();
    nlohmann::json staff = nlohmann::json::array();
    std::map<std::string, std::string> sessions;  // cashier token -> staff pid
    std::map<std::string, std::string> refreshes;  // refresh token -> staff pid
    nlohmann::json synced = nlohmann::json::array();
    // Idempotency keys already accepted. The set outlives a single request, so a repeated delivery
    // is recognised however much later it comes.
    std::set<std::string> sync_keys;
    // Numbers both tokens of a session: the first sign-in gets cashier-token-1 and
    // cashier-refresh-1, which makes the tokens predictable in tests.
    int issued = 0;
    std::map<std::string, nlohmann::json> invoices;  // order pid -> the invoice issued for it
    std::map<std::string, nlohmann::json> invoice_requests;  // invoice number -> what the till sent for it
    nlohmann::json central_catalog = nlohmann::json::object();  // barcode -> the product it names
    int quick_created = 0;
    FakeRepairDesk repairs;
  } shop;
  FakeTicketing ticketing;
  FakeHospitality hospitality;

  // Answers are used up in order, but the last one stays: a queue of 500 and 200 answers 500, 200,
  // 200 and so on. The queue must not be empty, which `on` and `on_prefix` ensure by refusing an
  // empty list.
  static FakeResponse take(Queue& q) {
    FakeResponse r = q.front();
    if (q.size() > 1) q.pop_front();
    return r;
  }

  // nullopt: nothing scripted for this request.
  std::optional<FakeResponse> next_answer(const std::string& method, const std::string& target,
                                          const std::string& path) {
    // The full target with its query is tried before the bare path, so a script can answer
    // /x?page=2 differently from /x.
    if (auto it = exact.find({method, target}); it != exact.end()) return take(it->second);
    if (auto it = exact.find({method, path}); it != exact.end()) return take(it->second);
    Queue* best = nullptr;
    size_t best_len = 0;
    // The longest matching prefix wins whatever the order of registration: with /api/ and
    // /api/orders/ scripted, /api/orders/7 gets the second. The `!best` test lets an empty prefix,
    // whose length of 0 beats nothing, match as well.
    for (auto& [key, q] : prefix) {
      if (key.first == method && path.rfind(key.second, 0) == 0 &&
          (!best || key.second.size() > best_len)) {
        best = &q;
        best_len = key.second.size();
      }
    }
    if (best) return take(*best);
    return std::nullopt;
  }

  static void send_json(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
  }

  // An Authorization header of another scheme counts as no token. The scheme's name is compared
  // exactly, including its case.
  static std::optional<std::string> bearer_of(const httplib::Request& req) {
    std::string h = req.get_header_value("Authorization");
    if (h.rfind("Bearer ", 0) != 0) return std::nullopt;
    return h.substr(7);
  }

  static size_t count_param(const httplib::Request& req, const char* name, size_t fallback) {
    if (!req.has_param(name)) return fallback;
    // A value that does not start with a number, or is too large, throws and gives the fallback.
    // stoull stops at the first character that is no digit, so "20x" reads as 20.
    try {
      return static_cast<size_t>(std::stoull(req.get_param_value(name)));
    } catch (const std::exception&) {
      return fallback;
    }
  }

  // One page of a list: offset 2 and limit 2 on five items give the third and the fourth. An
  // offset past the end gives an empty array, and a limit of SIZE_MAX gives all that is left.
  static nlohmann::json first(const nlohmann::json& list, size_t offset, size_t limit) {
    nlohmann::json out = nlohmann::json::array();
    for (size_t i = offset; i < list.size() && out.size() < limit; ++i) out.push_back(list[i]);
    return out;
  }

  // The pointer leads into `shop.staff`, so changes made through it last. It is valid only while
  // the staff list is not replaced, so use it while `mu` is held.
  nlohmann::json* staff_member(const std::string& pid) {
    for (auto& m : shop.staff) {
      if (m.value("pid", std::string()) == pid) return &m;
    }
    return nullptr;
  }

  // Adds a token pair for the member without ending earlier sessions. The PIN is erased from a
  // copy, so the answer does not show it and the stored member keeps it.
  nlohmann::json issue_session(const nlohmann::json& member) {
    ++shop.issued;
    std::string token = "cashier-token-" + std::to_string(shop.issued);
    std::string refresh = "cashier-refresh-" + std::to_string(shop.issued);
    std::string pid = member.value("pid", std::string());
    shop.sessions[token] = pid;
    shop.refreshes[refresh] = pid;
    nlohmann::json user = member;
    user.erase("pin");
    return {{"token", token}, {"refresh_token", refresh}, {"user", user}};
  }

  template <class Writer, class... Args>
  static void send_document(httplib::Response& res, const Writer& writer, const Args&... args) {
    DocumentAnswer answer = document_answer(writer, args...);
    res.status = answer.status;
    res.set_content(answer.body, answer.content_type);
  }

  // A product the cashier made from a central-catalog hit or by hand: listed from now on, so
  // that the next catalog pull keeps it.
  void quick_create(const std::string& raw, httplib::Response& res) {
    auto in = nlohmann::json::parse(raw, nullptr, false);
    // A missing or non-numeric member gives the fallback instead of an error.
    auto number = [&](const char* key, double fallback) {
      auto it = in.is_object() ? in.find(key) : in.end();
      return it != in.end() && it->is_number() ? it->get<double>() : fallback;
    };
    const std::string name = text_of(in, "name"), sku = text_of(in, "sku");
    if (name.empty() || sku.empty()) {
      send_json(res, 422, {{"error", "name and sku are required"}});
      return;
    }
    for (const auto& prod : shop.products) {
      // The sku is compared exactly, unlike in `found_by`, which ignores case. A product without
      // one yields null, which equals no text.
      if (prod.is_object() && prod.value("sku", nlohmann::json()) == sku) {
        send_json(res, 409, {{"error", "Ezzel a cikkszámmal már van termék: " + sku}});
        return;
      }
    }
    const double price = number("price", 0);
    auto stock_it = in.find("stock_quantity");
    // Stock that is missing or not a whole number becomes 1, and it is written to both stock
    // members below.
    const long long stock = stock_it != in.end() && stock_it->is_number_integer() ? stock_it->get<long long>() : 1;
    // The product is active only when `is_active` is sent as true. Otherwise it is stored
    // inactive, and a listing asked for with is_active=true leaves it out.
    auto active_it = in.find("is_active");
    nlohmann::json product = {{"pid", "demo-quick-" + std::to_string(++shop.quick_created)},
                              {"name", name},
                              {"sku", sku},
                              {"barcode", sku},
                              {"price", price},
                              {"store_price", number("store_price", price)},
                              {"category_id", in.value("category_id", nlohmann::json())},
                              {"brand", text_of(in, "brand")},
                              {"description", text_of(in, "description")},
                              {"is_active", active_it != in.end() && active_it->is_boolean() && active_it->get<bool>()},
                              {"total_stock", stock},
                              {"stock_quantity", stock}};
    shop.products.push_back(product);
    send_json(res, 201, product);
  }

  // A product's sku or barcode, or its name holding the text, ignoring case: what the
  // backend's product search finds.
  static bool found_by(const nlohmann::json& prod, const std::string& search) {
    if (!prod.is_object()) return false;
    // The sku and barcode must match as a whole, while a part of the name is enough.
    if (iequals(text_of(prod, "sku"), search) || iequals(text_of(prod, "barcode"), search)) return true;
    auto lower = [](std::string t) {
      std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
      return t;
    };
    return lower(text_of(prod, "name")).find(lower(search)) != std::string::npos;
  }

  // The rapid intake's booking: the product named by its pid, else by the sku or barcode sent
  // as `barcode`, keeps the stock, prices, category and activity it is sent; answered whole.
  void quick_update(const std::string& raw, httplib::Response& res) {
    auto in = nlohmann::json::parse(raw, nullptr, false);
    if (!in.is_object()) {
      send_json(res, 422, {{"error", "A kérés nem JSON objektum"}});
      return;
    }
    const std::string pid = text_of(in, "pid"), code = text_of(in, "barcode");
    nlohmann::json* product = nullptr;
    for (auto& prod : shop.products) {
      if (!prod.is_object()) continue;
      // A pid, when sent, decides alone and the code is ignored. Without one, the first product
      // whose sku or barcode equals the code is taken; with neither sent, nothing matches and the
      // answer is 404.
      if (pid.empty() ? !code.empty() && (iequals(text_of(prod, "sku"), code) || iequals(text_of(prod, "barcode"), code))
                      : text_of(prod, "pid") == pid) {
        product = &prod;
        break;
      }
    }
    if (!product) {
      send_json(res, 404, {{"error", "Nincs ilyen termék: " + (pid.empty() ? code : pid)}});
      return;
    }
    // Stock and prices are all checked before the first write, so a refused update leaves the
    // product as it was.
    auto stock = in.find("stock_quantity");
    if (stock != in.end() && !(stock->is_number_integer() && stock->get<long long>() >= 0)) {
      send_json(res, 422, {{"error", "A készlet csak nem negatív egész szám lehet"}});
      return;
    }
    for (const char* key : {"price", "store_price"}) {
      auto it = in.find(key);
      if (it != in.end() && !(it->is_number() && it->get<double>() >= 0)) {
        send_json(res, 422, {{"error", std::string(key) == "price" ? "Az ár nem lehet negatív" : "A bolti ár nem lehet negatív"}});
        return;
      }
    }
    if (stock != in.end()) {
      (*product)["total_stock"] = *stock;
      (*product)["stock_quantity"] = *stock;
    }
    // Only members present in the request are copied; the others keep their values. An `is_active`
    // that is no boolean is passed over without an error.
    for (const char* key : {"price", "store_price", "category_id"}) {
      if (in.contains(key)) (*product)[key] = in[key];
    }
    if (in.contains("is_active") && in["is_active"].is_boolean()) (*product)["is_active"] = in["is_active"];
    send_json(res, 200, *product);
  }

  // true: the shop answered.
  bool serve_shop(const httplib::Request& req, httplib::Response& res) {
    const std::string& m = req.method;
    const std::string& p = req.path;
    // A shop seeded without a device token accepts requests with any token or none. The staff list
    // and the PIN login are what ask for it.
    auto device_ok = [&] { return !shop.device_token || bearer_of(req) == shop.device_token; };
    if (m == "GET" && p == "/api/categories") {
      send_json(res, 200, first(shop.categories, 0, count_param(req, "limit", SIZE_MAX)));
    } else if (m == "GET" && p == "/api/customers") {
      send_json(res, 200, first(shop.customers, 0, count_param(req, "limit", SIZE_MAX)));
    } else if (m == "GET" && p == "/api/products") {
      nlohmann::json listed = nlohmann::json::array();
      // Only the exact texts "true" and "false" switch these filters on. A product that does not
      // say counts as active and as not dropshipped.
      bool only_active = req.get_param_value("is_active") == "true";
      bool no_dropship = req.get_param_value("is_dropship") == "false";
      const std::string search = req.get_param_value("search");
      for (const auto& prod : shop.products) {
        if (only_active && prod.is_object() && prod.value("is_active", true) == false) continue;
        if (no_dropship && prod.is_object() && prod.value("is_dropship", false) == true) continue;
        if (!search.empty() && !found_by(prod, search)) continue;
        listed.push_back(prod);
      }
      // Paging comes after the filters, so the offset counts matching products, not stored ones.
      send_json(res, 200, first(listed, count_param(req, "offset", 0), count_param(req, "limit", SIZE_MAX)));
    } else if (m == "GET" && p == "/api/auth/staff") {
      if (!device_ok()) {
        send_json(res, 401, {{"error", "Unauthorized"}});
        return true;
      }
      nlohmann::json list = nlohmann::json::array();
      // Each member is taken by value, so erasing the PIN does not touch the stored one.
      for (auto member : shop.staff) {
        member.erase("pin");
        list.push_back(member);
      }
      send_json(res, 200, list);
    } else if (m == "POST" && p == "/api/auth/pin-login") {
      auto body = nlohmann::json::parse(req.body, nullptr, false);
      nlohmann::json* member = nullptr;
      if (body.is_object() && body.value("user_pid", nlohmann::json()).is_string()) {
        member = staff_member(body["user_pid"].get<std::string>());
      }
      // `member` is tested before it is used, so an unknown user gets the same 401 as a wrong PIN.
      // The PINs are compared as JSON values: the text "1234" does not equal the number 1234.
      if (!device_ok() || !member || !body.contains("pin") || body["pin"] != member->value("pin", nlohmann::json())) {
        send_json(res, 401, {{"error", "Invalid credentials"}});
        return true;
      }
      send_json(res, 200, issue_session(*member));
    } else if (m == "POST" && p == "/api/auth/set-pin") {
      // Needs a cashier's session token, not the device token, and changes the PIN of that
      // session's own member, so the body names no user.
      auto token = bearer_of(req);
      auto session = token ? shop.sessions.find(*token) : shop.sessions.end();
      nlohmann::json* member = session != shop.sessions.end() ? staff_member(session->second) : nullptr;
      if (!member) {
        send_json(res, 401, {{"error", "Unauthorized"}});
        return true;
      }
      auto body = nlohmann::json::parse(req.body, nullptr, false);
      // A missing PIN, or one that is not text, becomes "" and then fails the length check below.
      std::string pin = body.is_object() && body.value("pin", nlohmann::json()).is_string() ? body["pin"].get<std::string>() : "";
      bool digits = pin.size() >= 4 && pin.size() <= 8 &&
                    std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (!digits) {
        send_json(res, 422, {{"error", "PIN must be 4 to 8 digits"}});
        return true;
      }
      (*member)["pin"] = pin;
      send_json(res, 200, {{"success", true}});
    } else if (m == "POST" && p == "/api/auth/refresh") {
      auto body = nlohmann::json::parse(req.body, nullptr, false);
      std::string refresh = body.is_object() ? body.value("refresh_token", std::string()) : "";
      auto it = shop.refreshes.find(refresh);
      nlohmann::json* member = it != shop.refreshes.end() ? staff_member(it->second) : nullptr;
      if (!member) {
        send_json(res, 401, {{"error", "Invalid refresh token"}});
        return true;
      }
      // A refresh token works once: it is removed before a new pair is issued, and using it again
      // gives 401. The earlier session token stays in `sessions` and keeps working.
      shop.refreshes.erase(it);
      send_json(res, 200, issue_session(*member));
    } else if (m == "POST" && p.rfind("/api/sync/", 0) == 0) {
      // The prefix has 10 characters. For /api/sync/customer/create/1 the rest is
      // customer/create/1, cut at its first two slashes into type, action and id; further slashes
      // stay in the id.
      std::string rest = p.substr(10);
      auto a = rest.find('/'), b = a == std::string::npos ? a : rest.find('/', a + 1);
      // With fewer than three parts this is no sync item, and the request passes on to the sources
      // after the shop.
      if (b == std::string::npos) return false;
      // Items without a key cannot be told apart from repeats, so each of them is kept.
      std::string key = req.get_header_value("Idempotency-Key");
      // A repeat of a delivered item (its answer was lost) is acknowledged, not kept again.
      if (!key.empty() && !shop.sync_keys.insert(key).second) {
        send_json(res, 200, {{"ok", true}, {"repeat", true}});
        return true;
      }
      auto body = nlohmann::json::parse(req.body, nullptr, false);
      // A body that is not JSON is kept as its raw text, so a test can still see what was sent.
      shop.synced.push_back({{"entity_type", rest.substr(0, a)},
                             {"action", rest.substr(a + 1, b - a - 1)},
                             {"entity_id", rest.substr(b + 1)},
                             {"authorization", req.get_header_value("Authorization")},
                             {"idempotency_key", key},
                             {"body", body.is_discarded() ? nlohmann::json(req.body) : body}});
      send_json(res, 200, {{"ok", true}});
    } else if (m == "POST" && p.rfind("/api/orders/", 0) == 0 && p.size() > 20 &&
               p.compare(p.size() - 8, 8, "/invoice") == 0 && p.find('/', 12) == p.size() - 8) {
      // One invoice a sale: asked again, the shop answers the invoice it issued before.
      std::string pid = p.substr(12, p.size() - 20);
      // The pid lies between 12 characters of prefix and 8 of suffix: /api/orders/W-1/invoice has
      // 23, which leaves the 3 of W-1. The conditions above rule out an empty pid and one with a
      // slash.
      auto body = nlohmann::json::parse(req.body, nullptr, false);
      if (!body.is_object() || !body.value("client_name", nlohmann::json()).is_string()) {
        send_json(res, 422, {{"error", "client_name is required"}});
        return true;
      }
      // For a new pid this inserts a null that is filled in below. The entry is therefore already
      // counted in `size()`, and the first invoice is DEMO-00001.
      auto [it, fresh] = shop.invoices.try_emplace(pid);
      if (fresh) {
        char number[32];
        std::snprintf(number, sizeof number, "DEMO-%05zu", shop.invoices.size());
        // The link repeats the host the client used, so it leads back to this server by the same
        // address and port.
        std::string url = "http://" + req.get_header_value("Host") + "/invoices/" + number;
        it->second = {{"id", "inv-" + pid}, {"number", number}, {"url", url},
                      {"pdf_url", url + ".pdf"}, {"status", "issued"}};
        // Kept by number, because the invoice page is asked for by number and not by order. A
        // repeated request keeps the first body and is answered 200 instead of 201.
        shop.invoice_requests[number] = body;
      }
      send_json(res, fresh ? 201 : 200, it->second);
    } else if (m == "GET" && p.rfind("/invoices/", 0) == 0) {
      // The invoice's page and its PDF are one document here.
      std::string number = p.substr(10);
      // Dropping the ending makes DEMO-00001.pdf and DEMO-00001 find the same entry.
      if (number.size() > 4 && number.compare(number.size() - 4, 4, ".pdf") == 0) number.resize(number.size() - 4);
      auto req_it = shop.invoice_requests.find(number);
      if (req_it == shop.invoice_requests.end()) return false;
      const nlohmann::json* invoice = nullptr;
      // The search always finds its invoice, since an invoice and its stored request are created
      // together under the same number.
      for (const auto& [order, inv] : shop.invoices) {
        if (inv.value("number", std::string()) == number) invoice = &inv;
      }
      send_document(res, documents().invoice, *invoice, req_it->second);
    } else if (m == "POST" && p == "/api/stock/audits/pdf") {
      auto body = nlohmann::json::parse(req.body, nullptr, false);
      if (!body.is_object() || !body.value("items", nlohmann::json()).is_array()) {
        send_json(res, 422, {{"error", "items is required"}});
        return true;
      }
      send_document(res, documents().stock_audit, body);
    } else if (m == "POST" && p == "/api/catalog/lookup") {
      auto body = nlohmann::json::parse(req.body, nullptr, false);
      std::string code = body.is_object() ? body.value("barcode", std::string()) : "";
      auto hit = shop.central_catalog.find(code);
      // An unknown or empty code is answered with 200 and a status of not_found, so a client has
      // to read the body to tell a miss from a hit.
      if (code.empty() || hit == shop.central_catalog.end()) {
        send_json(res, 200, {{"status", "not_found"}, {"barcode", code},
                             {"message", "A vonalkód nem található a központi katalógusban: " + code}});
        return true;
      }
      // The scanned code is added to a copy, so the catalog entry stays as it was seeded.
      nlohmann::json product = *hit;
      product["barcode"] = code;
      send_json(res, 200, {{"status", "found"}, {"product", product}});
    } else if (m == "POST" && p == "/api/products") {
      quick_create(req.body, res);
    } else if (m == "POST" && p == "/api/products/quick-update") {
      quick_update(req.body, res);
    } else if (auto desk = shop.repairs.serve(m, p, req.has_param("limit") ? std::optional(req.get_param_value("limit")) : std::nullopt, req.body)) {
      send_json(res, desk->first, desk->second);
    } else {
      // Nothing has been written to `res` on this path, so `handle` can go on to the next source.
      return false;
    }
    return true;
  }

  void load_shop(const nlohmann::json& j) {
    if (!j.is_object()) throw std::invalid_argument("fake backend: a shop must be an object");
    // The new shop is built aside and moved in at the end. A seed that throws halfway leaves the
    // current shop in place.
    Shop fresh;
    fresh.enabled = true;
    if (j.contains("device_token")) fresh.device_token = j.at("device_token").get<std::string>();
    for (const char* list : {"categories", "products", "customers", "staff"}) {
      if (j.contains(list) && !j.at(list).is_array()) {
        throw std::invalid_argument(std::string("fake backend: shop member ") + list + " must be an array");
      }
    }
    fresh.categories = j.value("categories", nlohmann::json::array());
    fresh.products = j.value("products", nlohmann::json::array());
    fresh.customers = j.value("customers", nlohmann::json::array());
    fresh.staff = j.value("staff", nlohmann::json::array());
    fresh.repairs.load(j);
    if (j.contains("central_catalog")) {
      if (!j.at("central_catalog").is_object())
        throw std::invalid_argument("fake backend: shop member central_catalog must be an object");
      fresh.central_catalog = j.at("central_catalog");
    }
    shop = std::move(fresh);
  }

  // A control request's JSON body handed to `load`: 204, or 400 with why it was refused.
  template <typename Load>
  static void load_control_body(const httplib::Request& req, httplib::Response& res, const char* what, Load&& load) {
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    try {
      // Parsing was told not to throw, so a body that does not parse arrives here as a discarded
      // value and is turned into an error with its own text.
      if (body.is_discarded()) throw std::runtime_error(std::string(what) + " is not JSON");
      load(body);
      res.status = 204;
    } catch (const std::exception& e) {
      res.status = 400;
      res.set_content(e.what(), "text/plain");
    }
  }

  void handle_control(const httplib::Request& req, httplib::Response& res) {
    // Held for the whole control request, so the seeds and states below are loaded and read
    // without another handler changing them.
    std::unique_lock lock(mu);
    if (req.path == "/__fake/requests" && req.method == "GET") {
      nlohmann::json all = nlohmann::json::array();
      for (const auto& r : requests) all.push_back(r.to_json());
      res.set_content(all.dump(), "application/json");
    } else if (req.path == "/__fake/requests" && req.method == "DELETE") {
      requests.clear();
      res.status = 204;
    } else if (req.path == "/__fake/script" && req.method == "POST") {
      // `load_script` goes through `on`, `on_prefix` and `set_default`, which lock `mu`
      // themselves. Keeping it here would deadlock; the other loads work on the members directly
      // and need it held.
      lock.unlock();
      load_control_body(req, res, "script", [&](const nlohmann::json& script) { owner->load_script(script); });
    } else if (req.path == "/__fake/shop" && req.method == "POST") {
      load_control_body(req, res, "shop", [&](const nlohmann::json& body) { load_shop(body); });
    } else if (req.path == "/__fake/ticketing" && req.method == "POST") {
      load_control_body(req, res, "ticketing", [&](const nlohmann::json& body) { ticketing.load(body); });
    } else if (req.path == "/__fake/ticketing" && req.method == "GET") {
      res.set_content(ticketing.state().dump(), "application/json");
    } else if (req.path == "/__fake/synced" && req.method == "GET") {
      res.set_content(shop.synced.dump(), "application/json");
    } else if (req.path == "/__fake/hospitality" && req.method == "POST") {
      load_control_body(req, res, "floor", [&](const nlohmann::json& body) { hospitality.load(body); });
    } else if (req.path == "/__fake/hospitality" && req.method == "GET") {
      res.set_content(hospitality.state().dump(), "application/json");
    } else if (req.path == "/__fake/staff" && req.method == "GET") {
      res.set_content(shop.staff.dump(), "application/json");
    } else if (req.path == "/__fake/release" && req.method == "POST") {
      released = true;
      cv.notify_all();
      res.status = 204;
    } else {
      res.status = 404;
    }
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    // Pages calling from their own origin need these.
    res.set_header("Access-Control-Allow-Origin", "*");
    // Control requests return before the recording below, so they do not appear among the requests
    // a test counts.
    if (control && req.path.rfind("/__fake/", 0) == 0) {
      if (send_web_shop(web_shop.control(req.method, req.path, req.body), res)) return;
      handle_control(req, res);
      return;
    }

    // Held to the end of the method except while waiting on `cv`. Answers are thus worked out one
    // at a time, and a held request does not block the others.
    std::unique_lock lock(mu);
    RecordedRequest rec{req.method, req.target, req.path, {}, req.body};
    for (const auto& [k, v] : req.headers) {
      // httplib adds these itself; they were not sent.
      if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT")
        continue;
      rec.headers.emplace_back(k, v);
    }
    // Recorded before an answer is chosen, so `wait_for_requests` also sees requests that are
    // delayed or never answered.
    requests.push_back(std::move(rec));
    cv.notify_all();

    std::optional<FakeResponse> scripted = next_answer(req.method, req.target, req.path);
    // A preflight nobody scripted is permitted here, before the simulated services see it, but it
    // is already in the records.
    if (!scripted && req.method == "OPTIONS") {
      res.status = 204;
      res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
      res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
      return;
    }
    if (!scripted && hospitality.serve(req, res)) return;
    if (!scripted && shop.enabled && serve_shop(req, res)) return;
    if (!scripted && serve_web_shop(req, res)) return;
    if (!scripted) {
      // An optional keeps a missing header apart from an empty one when it is passed on.
      std::optional<std::string> auth;
      if (req.has_header("Authorization")) auth = req.get_header_value("Authorization");
      scripted = ticketing.serve(req.method, req.target, req.body, auth);
    }
    // A copy, because the echo below appends to it and `set_default` may replace the default while
    // this request waits with the mutex released.
    FakeResponse answer = scripted ? *scripted : fallback;

    // Waiting on `cv` instead of sleeping frees the mutex for other requests and lets `stop` end
    // the delay early.
    if (answer.delay.count() > 0) {
      cv.wait_for(lock, answer.delay, [&] { return stopping; });
    }
    // A delay, if there is one, has passed by now, so the two times add up.
    if (answer.no_answer) {
      cv.wait_for(lock, hold_limit, [&] { return stopping; });
      // Whoever asked has given up by now; this text is only seen by a client without a limit.
      res.status = 504;
      res.set_content("held without answer", "text/plain");
      return;
    }
    if (answer.wait_for_release) {
      // Has no time limit: the answer stays back until a release or the stop.
      cv.wait(lock, [&] { return stopping || released; });
    }
    res.status = answer.status;
    for (const auto& [k, v] : answer.headers) res.set_header(k, v);
    // The echo is appended before the cut, so a cut answer loses part of the echoed text too.
    if (answer.echo_request) {
      for (const auto& [k, v] : req.headers) answer.body += "\n" + k + ": " + v;
      answer.body += "\n" + req.body;
    }
    if (answer.cut_body) {
      // One byte more than the body is announced and half of it is sent: for 10 bytes the length
      // says 11 and 5 go out. The extra byte makes even an empty body fall short. The provider
      // runs after this method has returned, so it holds its own copy of the half.
      std::string half = answer.body.substr(0, answer.body.size() / 2);
      res.set_content_provider(answer.body.size() + 1, answer.content_type,
                               [half](size_t, size_t, httplib::DataSink& sink) {
                                 if (!half.empty()) sink.write(half.data(), half.size());
                                 return false;  // aborts: the connection closes short of the length
                               });
      return;
    }
    res.set_content(answer.body, answer.content_type);
  }

  // The way back to the public object for `load_script`, set in the constructor before the server
  // starts.
  FakeBackend* owner = nullptr;
  FakeWebShop web_shop;

  static bool send_web_shop(std::optional<WebShopAnswer> a, httplib::Response& res) {
    // No answer means the web shop does not know the request, and the caller tries the next
    // source.
    if (!a) return false;
    res.status = a->status;
    if (!a->body.empty()) res.set_content(a->body, a->content_type);
    return true;
  }

  bool serve_web_shop(const httplib::Request& req, httplib::Response& res) {
    // A map keeps one value for each name, so of a parameter sent twice the first counts.
    std::map<std::string, std::string> query(req.params.begin(), req.params.end());
    // The path is cut from the raw target, so it is still percent-encoded, unlike `req.path`.
    return send_web_shop(web_shop.serve(req.method, req.target.substr(0, req.target.find('?')), query, req.body), res);
  }
};

FakeBackend::FakeBackend(int port) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.owner = this;
  // Held requests each keep a worker thread.
  m.server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  // A kept connection that falls idle frees its worker after a second, which also bounds how long
  // it can hold up `stop`.
  m.server.set_keep_alive_timeout(1);
  // Headers and body go out in separate writes; without this each answer on a kept
  // connection waits for the client's delayed acknowledgement.
  m.server.set_tcp_nodelay(true);
  httplib::Server::Handler h = [&m](const httplib::Request& req, httplib::Response& res) {
    m.handle(req, res);
  };
  // One handler takes each of these methods on any path; the routing is done in `Impl`, where
  // scripts can change while the server runs.
  m.server.Get(".*", h);
  m.server.Post(".*", h);
  m.server.Put(".*", h);
  m.server.Patch(".*", h);
  m.server.Delete(".*", h);
  m.server.Options(".*", h);

  // Port 0 asks for any free port. The port is bound before the thread starts, so a failure throws
  // from the constructor with no thread to clean up.
  if (port == 0) {
    m.port = m.server.bind_to_any_port("127.0.0.1");
    if (m.port <= 0) throw std::runtime_error("fake backend: no free loopback port");
  } else {
    if (!m.server.bind_to_port("127.0.0.1", port))
      throw std::runtime_error("fake backend: cannot bind 127.0.0.1:" + std::to_string(port));
    m.port = port;
  }
  m.thread = std::thread([&m] { m.server.listen_after_bind(); });
  // stop() is a no-op until the loop runs, so wait for it.
  while (!m.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeBackend::~FakeBackend() { stop(); }

// Needs no lock: the port is set before the constructor returns and does not change afterwards.
int FakeBackend::port() const { return impl_->port; }

std::string FakeBackend::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void FakeBackend::on(std::string method, std::string path, FakeResponse answer) {
  on(std::move(method), std::move(path), std::vector<FakeResponse>{std::move(answer)});
}

void FakeBackend::on(std::string method, std::string path, std::vector<FakeResponse> answers) {
  // `take` reads the front of the queue without a check, so an empty list is refused here.
  if (answers.empty()) throw std::invalid_argument("fake backend: a route needs an answer");
  std::lock_guard lock(impl_->mu);
  // Assignment replaces what was scripted for this method and path, including answers not yet
  // used; it does not append.
  impl_->exact[{std::move(method), std::move(path)}] = Impl::Queue(answers.begin(), answers.end());
}

void FakeBackend::on_prefix(std::string method, std::string prefix, FakeResponse answer) {
  on_prefix(std::move(method), std::move(prefix), std::vector<FakeResponse>{std::move(answer)});
}

void FakeBackend::on_prefix(std::string method, std::string prefix,
                            std::vector<FakeResponse> answers) {
  if (answers.empty()) throw std::invalid_argument("fake backend: a route needs an answer");
  // Prefixes live in their own map, so an exact route and a prefix with the same text can exist
  // together, and the exact one is asked first.
  std::lock_guard lock(impl_->mu);
  impl_->prefix[{std::move(method), std::move(prefix)}] = Impl::Queue(answers.begin(), answers.end());
}

void FakeBackend::set_default(FakeResponse answer) {
  std::lock_guard lock(impl_->mu);
  impl_->fallback = std::move(answer);
}

void FakeBackend::load_script(const nlohmann::json& script) {
  if (!script.is_object()) throw std::invalid_argument("fake backend: script must be an object");
  // The default and each route take effect as they are read, each under its own lock. A bad route
  // throws and leaves those before it in place.
  if (script.contains("default")) set_default(answer_from_json(script.at("default")));
  for (const auto& route : script.value("routes", nlohmann::json::array())) {
    std::vector<FakeResponse> answers;
    // `answers` gives a sequence and `answer` a single one. A route with neither answers 200 with
    // an empty text body.
    if (route.contains("answers")) {
      for (const auto& a : route.at("answers")) answers.push_back(answer_from_json(a));
    } else {
      answers.push_back(answer_from_json(route.value("answer", nlohmann::json::object())));
    }
    std::string method = route.at("method").get<std::string>();
    // When a route names both a prefix and a path, the prefix is used.
    if (route.contains("prefix")) {
      on_prefix(method, route.at("prefix").get<std::string>(), std::move(answers));
    } else {
      on(method, route.at("path").get<std::string>(), std::move(answers));
    }
  }
}

// Throws invalid_argument when the seed is no object or one of its lists is no array, and then the
// shop stays unchanged.
void FakeBackend::set_shop(const nlohmann::json& shop) {
  std::lock_guard lock(impl_->mu);
  impl_->load_shop(shop);
}

nlohmann::json FakeBackend::shop_synced() const {
  std::lock_guard lock(impl_->mu);
  return impl_->shop.synced;
}

void FakeBackend::set_hospitality(const nlohmann::json& floor) {
  std::lock_guard lock(impl_->mu);
  impl_->hospitality.load(floor);
}

void FakeBackend::set_ticketing(const nlohmann::json& seed) {
  std::lock_guard lock(impl_->mu);
  impl_->ticketing.load(seed);
}

void FakeBackend::release() {
  std::lock_guard lock(impl_->mu);
  impl_->released = true;
  impl_->cv.notify_all();
}

std::vector<RecordedRequest> FakeBackend::requests() const {
  // Returns a copy, so the caller can read it without the lock while new requests are being
  // recorded.
  std::lock_guard lock(impl_->mu);
  return impl_->requests;
}

std::vector<RecordedRequest> FakeBackend::requests_to(std::string_view method,
                                                      std::string_view path) const {
  std::lock_guard lock(impl_->mu);
  std::vector<RecordedRequest> out;
  for (const auto& r : impl_->requests) {
    // A path without a query finds requests with any query, while one with a query finds only that
    // exact target.
    if (r.method == method && (r.path == path || r.target == path)) out.push_back(r);
  }
  return out;
}

void FakeBackend::clear_requests() {
  std::lock_guard lock(impl_->mu);
  impl_->requests.clear();
}

bool FakeBackend::wait_for_requests(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mu);
  // Counts everything recorded since the last clear, not just what comes during the wait, so it
  // may return at once. False means the limit passed first.
  return impl_->cv.wait_for(lock, limit, [&] { return impl_->requests.size() >= count; });
}

// The reference lives as long as this backend and is handed out without taking `mu`.
FakeWebShop& FakeBackend::web_shop() { return impl_->web_shop; }

void FakeBackend::enable_control_routes() {
  std::lock_guard lock(impl_->mu);
  impl_->control = true;
}

void FakeBackend::set_hold_limit(std::chrono::milliseconds limit) {
  // Applies to holds that begin afterwards; one already waiting keeps the limit it started with.
  std::lock_guard lock(impl_->mu);
  impl_->hold_limit = limit;
}

void FakeBackend::stop() {
  {
    std::lock_guard lock(impl_->mu);
    // A second call, such as the destructor's after an explicit stop, ends here.
    if (impl_->stopped) return;
    impl_->stopped = true;
    impl_->stopping = true;
    impl_->cv.notify_all();
  }
  // Called with the mutex released, since woken handlers must take it again to finish. Holding it
  // through the join would leave both sides waiting for each other.
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace pos::test

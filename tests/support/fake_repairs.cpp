/*
 * Answers a repair shop's requests from three JSON values: the worksheet data, the notes and the
 * known devices. load resets the desk and fills them from the shop. serve then compares method and
 * path with each route in turn and returns a status and body, or nullopt to leave the request to
 * the caller. A posted note is appended to the same list that the list and history routes read.
 */
#include "support/fake_repairs.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "support/json_text.hpp"

namespace pos::test {

namespace {

using nlohmann::json;

// gmtime_r gives UTC, which the literal Z at the end of the format promises.
std::string now_text() {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Works from the right and doubles every second digit, taking 9 off results above 9: a 7 becomes
// 14 and counts as 5. The text must hold digits only, which valid_imei tests first.
bool luhn_ok(const std::string& digits) {
  int sum = 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    int d = digits[digits.size() - 1 - i] - '0';
    if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
  }
  return sum % 10 == 0;
}

// An IMEI, or an IMEISV, whose software version stands where the check digit would.
bool valid_imei(const std::string& imei) {
  bool digits = std::all_of(imei.begin(), imei.end(), [](char c) { return c >= '0' && c <= '9'; });
  return digits && ((imei.size() == 15 && luhn_ok(imei)) || imei.size() == 16);
}

}  // namespace

// The reset comes first, so a shop without a repairs member leaves an empty desk, and so does one
// whose repairs member is not an object and throws.
void FakeRepairDesk::load(const json& shop) {
  *this = FakeRepairDesk{};
  auto it = shop.find("repairs");
  if (it == shop.end()) return;
  if (!it->is_object()) throw std::invalid_argument("fake backend: shop member repairs must be an object");
  service_ = it->value("service", json::object());
  notes_ = it->value("notes", json::array());
  imei_ = it->value("imei", json::object());
  if (!service_.is_object() || !notes_.is_array() || !imei_.is_object())
    throw std::invalid_argument("fake backend: repairs wants an object service, an array notes, an object imei");
}

// The note is copied over the service data, so where both have a key the note's value wins. The
// history is left out because it has a route of its own.
json FakeRepairDesk::answered(const json& note) const {
  json out = service_;
  for (const auto& [k, v] : note.items()) {
    if (k != "history") out[k] = v;
  }
  return out;
}

json* FakeRepairDesk::find(const std::string& pid) {
  for (auto& n : notes_) {
    if (n.value("pid", std::string()) == pid) return &n;
  }
  return nullptr;
}

std::optional<std::pair<int, json>> FakeRepairDesk::serve(const std::string& method, const std::string& path,
                                                          const std::optional<std::string>& limit,
                                                          const std::string& body) {
  static const std::string kNotes = "/api/repair-notes";
  if (method == "GET" && path == kNotes) {
    size_t most = notes_.size();
    if (limit) {
      // A limit that is no number makes stoll throw and leaves the full count in place. A negative
      // one gives an empty list; 3 with five notes gives the last three added.
      try {
        long long n = std::stoll(*limit);
        most = n < 0 ? 0 : std::min(most, static_cast<size_t>(n));
      } catch (const std::exception&) {
      }
    }
    json list = json::array();
    for (auto it = notes_.rbegin(); it != notes_.rend() && list.size() < most; ++it) list.push_back(answered(*it));
    return std::pair{200, list};
  }
  if (method == "POST" && path == kNotes) {
    json in = json::parse(body, nullptr, false);
    if (!in.is_object()) return std::pair{400, json{{"error", "body is not a JSON object"}}};
    for (const char* key : {"customer_name", "customer_phone", "device_brand", "device_model", "issue_description"}) {
      if (text_of(in, key).empty()) return std::pair{422, json{{"error", std::string(key) + " is required"}}};
    }
    const std::string uuid = text_of(in, "client_uuid");
    // Runs before anything is counted or stored, so a repeated submission answers 200 and creates
    // nothing. Notes without a client_uuid are not compared.
    for (const auto& n : notes_) {
      if (!uuid.empty() && n.value("client_uuid", std::string()) == uuid) return std::pair{200, answered(n)};
    }
    ++created_;
    char number[32];
    // The ticket number follows the size of the list, the pid only the notes created here. With
    // two seeded notes the first new one is rn-new-1 and SZ-01003.
    std::snprintf(number, sizeof number, "SZ-%05d", 1000 + static_cast<int>(notes_.size()) + 1);
    // Every posted member is kept; the desk's own fields are set afterwards and replace posted
    // ones of the same name.
    json note = in;
    note["pid"] = "rn-new-" + std::to_string(created_);
    note["ticket_number"] = number;
    note["status"] = "received";
    note["created_at"] = now_text();
    note["history"] = json::array({{{"status", "received"}, {"notes", "Készülék átvéve"}, {"created_at", note["created_at"]}}});
    notes_.push_back(note);
    return std::pair{201, answered(note)};
  }
  // The 9 is the slash before the pid plus the eight characters of "/history", so the size test
  // guarantees a pid of at least one character and keeps the substr below in range.
  if (method == "GET" && path.rfind(kNotes + "/", 0) == 0 && path.size() > kNotes.size() + 9 &&
      path.compare(path.size() - 8, 8, "/history") == 0) {
    std::string pid = path.substr(kNotes.size() + 1, path.size() - kNotes.size() - 9);
    json* note = find(pid);
    if (!note) return std::pair{404, json{{"error", "Not Found"}}};
    return std::pair{200, note->value("history", json::array())};
  }
  if (method == "POST" && path == "/api/imei/lookup") {
    json in = json::parse(body, nullptr, false);
    std::string imei = in.is_object() ? text_of(in, "imei") : "";
    // A malformed number is a regular answer with status 200, not an error.
    if (!valid_imei(imei)) return std::pair{200, json{{"is_valid", false}, {"status", "invalid"}}};
    json out{{"is_valid", true}, {"status", "not_found"}};
    if (auto it = imei_.find(imei); it != imei_.end()) {
      // The flags are set after the copy, so a seeded device cannot override them.
      out = *it;
      out["is_valid"] = true;
      out["status"] = "found";
    }
    return std::pair{200, out};
  }
  if (method == "POST" && path == "/api/warranty/send-email") {
    json in = json::parse(body, nullptr, false);
    std::string email = in.is_object() ? text_of(in, "email") : "";
    // A body that is no object leaves the email empty, so the first test already succeeds and
    // text_of is not called on it.
    if (email.find('@') == std::string::npos || text_of(in, "card_number").empty())
      return std::pair{422, json{{"message", "Érvénytelen e-mail cím vagy jótállási jegy."}}};
    return std::pair{200, json{{"success", true}, {"message", "Jótállási jegy elküldve: " + email}}};
  }
  return std::nullopt;
}

}  // namespace pos::test

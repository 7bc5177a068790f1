/*
 * Plays a venue's ticket system: it sells tickets, lets holders in and out, ties wristbands to
 * tickets and reports occupancy. load resets it and switches it on; serve then checks path, token
 * and body before handing the parsed object to a handler. The handlers share the ticket list,
 * where a ticket moves between valid, inside and used, and the counters that stats reports. Sales,
 * scans, wristband assignments and resets are logged before they are checked, so state also shows
 * the refused ones.
 */
#include "support/fake_ticketing.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "support/fake_documents.hpp"
#include "support/json_text.hpp"
#include "support/path_segments.hpp"

namespace pos::test {

namespace {

const char* const kPrefix = "/api/ticketing";

FakeResponse not_found() { return FakeResponse::json(404, {{"message", "Resource was not found"}}); }

// The raw target's path after the prefix, one decoded value per segment.
std::optional<std::vector<std::string>> segments(const std::string& target) {
  std::string path = target.substr(0, target.find('?'));
  if (path.rfind(kPrefix, 0) != 0) return std::nullopt;
  path = path.substr(std::string(kPrefix).size());
  // Turns away the bare prefix and longer words that merely begin with it, such as
  // "/api/ticketingx".
  if (path.empty() || path[0] != '/') return std::nullopt;
  return path_segments(path);
}

// An argument of 0 gives the current time.
std::string utc_in(int minutes) {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() +
                                                       std::chrono::minutes(minutes));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Zero or missing total_entries means no limit. Tickets of such a type carry remaining_entries 0
// throughout, so ask this before taking that 0 as used up.
bool unlimited(const nlohmann::json& type) { return type.value("total_entries", 0) == 0; }

}  // namespace

// Assigning a fresh object first clears tickets, logs and counters of an earlier load.
void FakeTicketing::load(const nlohmann::json& seed) {
  *this = FakeTicketing();
  enabled_ = true;
  if (seed.contains("token")) token_ = seed.at("token").get<std::string>();
  types_ = seed.value("types", nlohmann::json::array());
  failing_sales_ = seed.value("failing_sales", nlohmann::json::array());
  venue_ = {{"venue_name", "Termálfürdő"}, {"max_capacity", 0}, {"operating_mode", "continuous"}};
  // update replaces only the keys the seed names, so the other venue defaults stay.
  if (seed.contains("venue")) venue_.update(seed.at("venue"));
}

nlohmann::json FakeTicketing::state() const {
  return {{"types", types_},   {"tickets", tickets_}, {"venue", venue_},
          {"sells", sells_},   {"emails", emails_},   {"scans", scans_},
          {"assignments", assignments_}, {"resets", resets_}};
}

// An empty code matches nothing, which lets callers pass "" for the one they do not search by.
// When both are given, the first ticket matching either is returned.
nlohmann::json* FakeTicketing::ticket_by_code(const std::string& barcode, const std::string& uid) {
  for (auto& t : tickets_) {
    if ((!barcode.empty() && t["barcode"] == barcode) ||
        (!uid.empty() && t.value("nfc_uid", "") == uid))
      return &t;
  }
  return nullptr;
}

// Ids are compared as text, so a path segment that is no number simply finds nothing, and "007"
// does not find ticket 7.
nlohmann::json* FakeTicketing::ticket_by_id(const std::string& id) {
  for (auto& t : tickets_) {
    if (std::to_string(t["id"].get<int>()) == id) return &t;
  }
  return nullptr;
}

// Returns null when the ticket's type is not in the list; callers then answer a null type name and
// treat the ticket as unlimited.
const nlohmann::json* FakeTicketing::type_of(const nlohmann::json& ticket) const {
  for (const auto& ty : types_) {
    if (ty["id"] == ticket["ticket_type_id"]) return &ty;
  }
  return nullptr;
}

// The number inside is counted from the tickets on every call, while entries, exits, sales and
// denials are running counters. A max_capacity of 0 means no limit and gives 0 percent; 30 inside
// of 120 gives 25.
nlohmann::json FakeTicketing::stats() const {
  int inside = 0;
  for (const auto& t : tickets_) inside += t["status"] == "inside";
  int max = venue_.value("max_capacity", 0);
  return {{"venue_name", venue_.value("venue_name", "")},
          {"max_capacity", max},
          {"operating_mode", venue_.value("operating_mode", "continuous")},
          {"inside_now", inside},
          {"occupancy_percent", max > 0 ? inside * 100.0 / max : 0.0},
          {"entries_today", entries_},
          {"exits_today", exits_},
          {"tickets_sold_today", sold_},
          {"revenue_today", revenue_},
          {"denied_today", denied_}};
}

FakeResponse FakeTicketing::sell(const nlohmann::json& body) {
  sells_.push_back(body);
  const nlohmann::json* type = nullptr;
  for (const auto& ty : types_) {
    if (ty["id"] == body.value("ticket_type_id", nlohmann::json())) type = &ty;
  }
  // An inactive type is answered just like an unknown one.
  if (!type || !type->value("is_active", true)) return not_found();
  // Lets a seed make the sale of chosen types fail. It comes before tickets and counters are
  // touched, so such a sale leaves only its entry in the log.
  for (const auto& id : failing_sales_) {
    if (id == (*type)["id"]) return FakeResponse::json(500, {{"message", "Server Error"}});
  }
  int quantity = body.value("quantity", 0);
  if (quantity < 1) return FakeResponse::json(422, {{"message", "A darabszám legalább 1"}});
  std::string uid = text_of(body, "nfc_uid");
  // A wristband belongs to one ticket at most, otherwise a scan of it could not tell which is
  // meant.
  if (!uid.empty() && ticket_by_code("", uid))
    return FakeResponse::json(409, {{"message", "Ez a karszalag már egy másik jegyhez tartozik"}});
  bool inside = body.value("immediate_checkin", false);
  nlohmann::json sold = nlohmann::json::array();
  for (int i = 0; i < quantity; ++i) {
    int id = next_id_++;
    char barcode[16];
    // Id 7 gives TK000007. The barcode is derived from the id, so it is unique as long as ids are
    // not reused.
    std::snprintf(barcode, sizeof barcode, "TK%06d", id);
    // Immediate check-in uses up one entry: a type with 10 entries starts inside with 9 left. An
    // unlimited type stays at 0.
    int entries = type->value("total_entries", 0);
    nlohmann::json t = {{"id", id},
                        {"barcode", barcode},
                        {"ticket_type_id", (*type)["id"]},
                        {"status", inside ? "inside" : "valid"},
                        {"remaining_entries", inside && entries > 0 ? entries - 1 : entries}};
    if (type->value("duration_minutes", 0) > 0) t["valid_until"] = utc_in((*type)["duration_minutes"]);
    // Only the first ticket of the batch gets the wristband, since two tickets must not share one.
    if (i == 0 && !uid.empty()) t["nfc_uid"] = uid;
    for (const char* key : {"customer_name", "customer_email"}) {
      if (!text_of(body, key).empty()) t[key] = text_of(body, key);
    }
    if (inside) {
      t["first_entry_at"] = utc_in(0);
      ++entries_;
    }
    // Logged once for each ticket, so a sale of three with an address adds three entries.
    if (body.value("send_email", false) && !text_of(body, "customer_email").empty())
      emails_.push_back({{"ticket_id", id}, {"email", text_of(body, "customer_email")}});
    tickets_.push_back(t);
    sold.push_back(t);
  }
  sold_ += quantity;
  // Three tickets at 2500 add 7500 to the revenue.
  double total = type->value("price", 0.0) * quantity;
  revenue_ += total;
  return FakeResponse::json(200, {{"tickets", sold}, {"total_amount", total}});
}

FakeResponse FakeTicketing::scan(const nlohmann::json& body) {
  scans_.push_back(body);
  nlohmann::json* t = ticket_by_code(text_of(body, "barcode"), text_of(body, "nfc_uid"));
  // A code the venue never issued is turned away at the gate like any other denial.
  if (!t) {
    ++denied_;
    return not_found();
  }
  // Counted before the checks below, so refused scans of a known ticket count too.
  ++scan_counts_[std::to_string((*t)["id"].get<int>())];
  const nlohmann::json* type = type_of(*t);
  std::string kind = text_of(body, "scan_type");
  // Without an explicit direction the ticket's status decides: a holder who is inside leaves,
  // anyone else enters.
  if (kind.empty() || kind == "auto") kind = (*t)["status"] == "inside" ? "exit" : "entry";
  // The ticket is read when this is called, so status and entries must be updated beforehand for
  // the answer to show them. A refusal is still a 200, with granted false, and raises the denied
  // counter.
  auto answer = [&](bool granted, const std::string& result, const std::string& message) {
    if (!granted) ++denied_;
    return FakeResponse::json(200, {{"granted", granted},
                                    {"result", result},
                                    {"message", message},
                                    {"scan_type", kind},
                                    {"ticket", *t},
                                    {"ticket_type_name", type ? (*type)["name"] : nlohmann::json()}});
  };
  std::string status = (*t)["status"];
  int remaining = (*t)["remaining_entries"];
  bool limited = type && !unlimited(*type);
  // The entry was already deducted on the way in, so leaving only settles the status. A ticket
  // with one entry goes from 1 to 0 on entering and is used after leaving; one with two is valid
  // again after the first visit.
  if (kind == "exit") {
    if (status != "inside") return answer(false, "not_inside", "A jegy nincs bent a területen");
    (*t)["status"] = limited && remaining == 0 ? "used" : "valid";
    ++exits_;
    return answer(true, "exit", "Kilépés rögzítve");
  }
  if (status == "inside")
    return answer(false, "already_inside", "A jegy tulajdonosa már bent tartózkodik");
  // The ticket's own status, such as "used", serves as the result code.
  if (status != "valid") return answer(false, status, "A jegy már nem érvényes");
  int max = venue_.value("max_capacity", 0);
  // Uses >= because this entry would add one more: with a capacity of 2 and two inside, the third
  // is refused.
  if (max > 0 && stats()["inside_now"].get<int>() >= max)
    return answer(false, "capacity", "A helyszín megtelt, belépés megtagadva");
  (*t)["status"] = "inside";
  if (limited) (*t)["remaining_entries"] = remaining - 1;
  // Set once, so a later re-entry keeps the time of the first.
  if (!t->contains("first_entry_at")) (*t)["first_entry_at"] = utc_in(0);
  ++entries_;
  return answer(true, "entry", "Belépés engedélyezve");
}

// Ties a wristband to the ticket with the given barcode, replacing one it already had. An unknown
// barcode is reported before a missing UID.
FakeResponse FakeTicketing::assign(const nlohmann::json& body) {
  assignments_.push_back(body);
  std::string uid = text_of(body, "nfc_uid");
  nlohmann::json* t = ticket_by_code(text_of(body, "barcode"), "");
  if (!t) return not_found();
  if (uid.empty()) return FakeResponse::json(422, {{"message", "Hiányzó karszalag UID"}});
  nlohmann::json* holder = ticket_by_code("", uid);
  // Assigning a ticket its own wristband again is allowed; only another holder is a conflict.
  if (holder && holder != t)
    return FakeResponse::json(409, {{"message", "Ez a karszalag UID már egy másik jegyhez tartozik"}});
  (*t)["nfc_uid"] = uid;
  const nlohmann::json* type = type_of(*t);
  return FakeResponse::json(200, {{"message", "Karszalag sikeresen társítva"},
                                  {"ticket_type_name", type ? (*type)["name"] : nlohmann::json()},
                                  {"nfc_uid", uid},
                                  {"ticket", *t}});
}

// Reports on a ticket without changing its status or entries. An unknown code answers 200 with the
// same members as a hit and does not count as a denial.
FakeResponse FakeTicketing::inspect(const nlohmann::json& body) {
  nlohmann::json* t = ticket_by_code(text_of(body, "barcode"), text_of(body, "nfc_uid"));
  if (!t) {
    return FakeResponse::json(200, {{"found", false}, {"valid", false},
                                    {"message", "Ismeretlen jegy vagy karszalag"},
                                    {"ticket", nullptr}, {"ticket_type", nullptr},
                                    {"is_inside", false}, {"remaining_entries", 0},
                                    {"minutes_inside", nullptr}, {"first_entry_at", nullptr},
                                    {"scans_count", 0}});
  }
  // Shares its count with scan, so one scan followed by one inspection reports 2.
  int& count = scan_counts_[std::to_string((*t)["id"].get<int>())];
  ++count;
  const nlohmann::json* type = type_of(*t);
  bool inside = (*t)["status"] == "inside";
  bool valid = inside || (*t)["status"] == "valid";
  return FakeResponse::json(
      200, {{"found", true},
            {"valid", valid},
            {"message", valid ? "Érvényes jegy" : "A jegy nem érvényes"},
            {"ticket", *t},
            {"ticket_type", type ? nlohmann::json{{"name", (*type)["name"]}} : nlohmann::json()},
            {"is_inside", inside},
            {"remaining_entries", (*t)["remaining_entries"]},
            {"minutes_inside", inside ? nlohmann::json(0) : nlohmann::json()},
            {"first_entry_at", t->value("first_entry_at", nlohmann::json())},
            {"scans_count", count}});
}

// Sends everyone out by the same rule as an exit scan: a limited ticket with no entries left
// becomes used, the rest valid. The exit counter is not raised.
FakeResponse FakeTicketing::reset(const nlohmann::json& body) {
  resets_.push_back(body);
  int flushed = 0;
  for (auto& t : tickets_) {
    if (t["status"] != "inside") continue;
    const nlohmann::json* type = type_of(t);
    t["status"] = type && !unlimited(*type) && t["remaining_entries"] == 0 ? "used" : "valid";
    ++flushed;
  }
  return FakeResponse::json(200, {{"flushed_count", flushed}, {"inside_now", 0}});
}

std::optional<FakeResponse> FakeTicketing::serve(const std::string& method,
                                                 const std::string& target,
                                                 const std::string& raw_body,
                                                 const std::optional<std::string>& authorization) {
  // nullopt leaves the request to the caller, which is also how OPTIONS is treated.
  if (!enabled_ || method == "OPTIONS") return std::nullopt;
  auto seg = segments(target);
  if (!seg) return std::nullopt;
  // An absent header compares unequal to the expected text, so it is refused too. With no token
  // configured the header is ignored. This precedes body parsing, so a bad token gets 401 even
  // with a malformed body.
  if (token_ && authorization != "Bearer " + *token_)
    return FakeResponse::json(401, {{"message", "Unauthorized"}});
  // An empty body becomes {}, so requests without one pass the object test.
  nlohmann::json body = nlohmann::json::parse(raw_body.empty() ? "{}" : raw_body, nullptr, false);
  if (body.is_discarded() || !body.is_object())
    return FakeResponse::json(400, {{"message", "A kérés törzse nem JSON objektum"}});
  const auto& s = *seg;
  bool get = method == "GET", post = method == "POST";
  if (get && s == std::vector<std::string>{"types"}) return FakeResponse::json(200, types_);
  if (get && s == std::vector<std::string>{"stats"}) return FakeResponse::json(200, stats());
  if (post && s == std::vector<std::string>{"tickets", "sell"}) return sell(body);
  if (post && s == std::vector<std::string>{"tickets", "assign-wristband"}) return assign(body);
  if (post && s == std::vector<std::string>{"scan"}) return scan(body);
  if (post && s == std::vector<std::string>{"inspect"}) return inspect(body);
  if (post && s == std::vector<std::string>{"reset-inside"}) return reset(body);
  if (post && s == std::vector<std::string>{"venue-config"}) {
    // Other members of the body are ignored. A new max_capacity applies from the next entry scan
    // on.
    for (const char* key : {"venue_name", "max_capacity", "operating_mode"}) {
      if (body.contains(key)) venue_[key] = body[key];
    }
    return FakeResponse::json(200, venue_);
  }
  // The ticket is looked up before the action, so both an unknown ticket and an unknown action end
  // in 404.
  if (s.size() == 3 && s[0] == "tickets") {
    nlohmann::json* t = ticket_by_id(s[1]);
    if (!t) return not_found();
    if (get && s[2] == "pdf") {
      const nlohmann::json* type = type_of(*t);
      DocumentAnswer pdf = document_answer(documents().ticket, *t, type ? *type : nlohmann::json());
      return FakeResponse::text(pdf.status, std::move(pdf.body), std::move(pdf.content_type));
    }
    if (post && s[2] == "send-email") {
      std::string email = text_of(body, "email");
      // Falls back to the address stored with the ticket. The address used is then stored, so a
      // later request may leave it out.
      if (email.empty()) email = t->value("customer_email", "");
      if (email.empty()) return FakeResponse::json(422, {{"message", "Hiányzó e-mail cím"}});
      (*t)["customer_email"] = email;
      emails_.push_back({{"ticket_id", (*t)["id"]}, {"email", email}});
      return FakeResponse::json(200, {{"message", "Jegy elküldve: " + email}});
    }
  }
  // Paths under the prefix that match no route are answered here and not passed back to the
  // caller.
  return not_found();
}

}  // namespace pos::test

#pragma once
// The fake backend's venue ticketing service: ticket types, tickets sold, who is inside,
// wristbands and the venue's capacity, kept in memory under /api/ticketing.
//
//   seed: {"token": "t",        optional; when set, every call wants "Bearer t" (else 401)
//          "types": [{id, name, code, category, price, total_entries, duration_minutes,
//                     description, color, is_active}, ...],
//          "venue": {venue_name, max_capacity, operating_mode},
//          "failing_sales": [type id, ...]}   optional; selling these answers 500 "Server Error"
//
// GET /types; POST /tickets/sell; GET /tickets/{id}/pdf (fake_documents.hpp: a QR code of the
// barcode); POST /tickets/{id}/send-email;
// POST /scan; POST /tickets/assign-wristband; POST /inspect; GET /stats; POST /reset-inside;
// POST /venue-config. Path values are read segment by segment from the raw target, each
// percent-decoded on its own. Unknown tickets and types answer 404 {"message": "Resource was
// not found"}; a gate's denial is a 200 with granted false. Denials and scans of unknown codes
// both count in the statistics' denied_today.
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/fake_backend.hpp"

namespace pos::test {

class FakeTicketing {
 public:
  // Replaces everything; the service answers from then on.
  void load(const nlohmann::json& seed);
  // {types, tickets, venue, sells (bodies as sent), emails [{ticket_id, email}], scans
  // (bodies), assignments (bodies), resets (bodies)}.
  nlohmann::json state() const;
  // nullopt: not a ticketing call, or the service was never seeded.
  std::optional<FakeResponse> serve(const std::string& method, const std::string& target,
                                    const std::string& body,
                                    const std::optional<std::string>& authorization);

 private:
  nlohmann::json* ticket_by_code(const std::string& barcode, const std::string& uid);
  nlohmann::json* ticket_by_id(const std::string& id);
  const nlohmann::json* type_of(const nlohmann::json& ticket) const;
  nlohmann::json stats() const;
  FakeResponse sell(const nlohmann::json& body);
  FakeResponse scan(const nlohmann::json& body);
  FakeResponse assign(const nlohmann::json& body);
  FakeResponse inspect(const nlohmann::json& body);
  FakeResponse reset(const nlohmann::json& body);

  bool enabled_ = false;
  std::optional<std::string> token_;
  nlohmann::json types_ = nlohmann::json::array();
  nlohmann::json failing_sales_ = nlohmann::json::array();
  nlohmann::json tickets_ = nlohmann::json::array();
  nlohmann::json venue_ = nlohmann::json::object();
  nlohmann::json sells_ = nlohmann::json::array();
  nlohmann::json emails_ = nlohmann::json::array();
  nlohmann::json scans_ = nlohmann::json::array();
  nlohmann::json assignments_ = nlohmann::json::array();
  nlohmann::json resets_ = nlohmann::json::array();
  std::map<std::string, int> scan_counts_;  // ticket id -> scans and inspections
  int entries_ = 0, exits_ = 0, denied_ = 0, sold_ = 0, next_id_ = 1;
  double revenue_ = 0;
};

}  // namespace pos::test

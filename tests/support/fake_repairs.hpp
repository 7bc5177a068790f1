#pragma once
// The fake backend's repair desk: repair notes with their status history, IMEI answers, the
// shop's worksheet data (its logo included) on every note, and the warranty e-mail endpoint.
//
// Configured by the shop's "repairs" member (FakeBackend::set_shop):
//
//   "repairs": {
//     "service": {"store_name": "...", "company_name": "...", "service_phone": "...",
//                 "logo_svg": "<svg ...>"},        added to every note it answers
//     "notes": [{RepairNote..., "history": [{status, notes, created_at}, ...]}, ...],
//     "imei": {"358240051111110": {"device_make": "Apple", "device_model": "...",
//                                  "device_type": "Smartphone"}}
//   }
//
// GET /api/repair-notes (limit; newest first), POST /api/repair-notes (422 without the
// required texts; a client_uuid seen before answers that note again), GET
// /api/repair-notes/PID/history (404 for an unknown pid), POST /api/imei/lookup (is_valid by
// length and check digit, a 16-digit IMEISV valid as it stands; "found" with the device for a known number), POST
// /api/warranty/send-email (422 {message} without a usable address, else {success, message}).
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace pos::test {

class FakeRepairDesk {
 public:
  void load(const nlohmann::json& shop);

  // The status and body of the answer, or nullopt when the request is none of the desk's.
  // `limit` is the query's limit parameter when there is one.
  std::optional<std::pair<int, nlohmann::json>> serve(const std::string& method, const std::string& path,
                                                      const std::optional<std::string>& limit,
                                                      const std::string& body);

 private:
  nlohmann::json answered(const nlohmann::json& note) const;
  nlohmann::json* find(const std::string& pid);

  nlohmann::json service_ = nlohmann::json::object();
  nlohmann::json notes_ = nlohmann::json::array();  // oldest first
  nlohmann::json imei_ = nlohmann::json::object();
  int created_ = 0;
};

}  // namespace pos::test

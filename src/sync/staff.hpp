#pragma once
// Staff sign-in at the till: the staff list and PIN sign-in (device token), the PIN change
// (cashier's token) and sign-out (the till forgets the cashier's tokens).
#include <string>

#include <nlohmann/json.hpp>

#include "base/context.hpp"
#include "base/result.hpp"

namespace pos::sync {

inline constexpr const char* kConnectionFailed = "Kapcsolódási hiba: ";
inline constexpr const char* kStaffListFailed = "Nem sikerült betölteni a dolgozókat";
inline constexpr const char* kWrongPin = "Hibás PIN-kód";
// A backend that is away, overloaded or failing has not judged the PIN at all.
inline constexpr const char* kSignInServerAway = "A szerver nem érhető el, próbálja újra később";
inline constexpr const char* kSignInNoToken = "A szerver nem adott belépési tokent, a belépés sikertelen";
inline constexpr const char* kPinSaveFailed = "PIN mentése sikertelen: ";

Result<nlohmann::json> fetch_staff(CommandContext& ctx);
Result<nlohmann::json> pin_login(CommandContext& ctx, std::string user_pid, std::string pin);
Result<nlohmann::json> set_cashier_pin(CommandContext& ctx, std::string pin);
Result<void> cashier_logout(CommandContext& ctx);

}  // namespace pos::sync

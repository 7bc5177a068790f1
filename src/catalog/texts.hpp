#pragma once
// The catalog's own refusal texts and the reason it writes on audit movements, as the pages
// and the backend see them.

namespace pos::catalog {

inline constexpr const char* kInsufficientStock = "Insufficient stock";   // adjust_stock
inline constexpr const char* kNotEnoughStock = "Nincs elegendő készlet";  // adjust_inventory
inline constexpr const char* kNoOpenAudit = "Nyitott leltár nem található";
inline constexpr const char* kItemNotInAudit = "Tétel nem található a leltárban";
inline constexpr const char* kAuditReason = "Leltár korrekció";
// adjust_inventory with a variant that is not one of the product's.
inline constexpr const char* kNoSuchVariant = "A termékváltozat nem található";
// A sum or difference of quantities beyond 64 bits; refused rather than wrapped.
inline constexpr const char* kQuantityOverflow = "integer overflow";

}  // namespace pos::catalog

#pragma once
// The catalog's own refusal texts and the reason it writes on audit movements, as the pages
// and the backend see them.

namespace pos::catalog {

inline constexpr const char* kInsufficientStock = "Insufficient stock";   // adjust_stock
inline constexpr const char* kNotEnoughStock = "Nincs elegendő készlet";  // adjust_inventory
inline constexpr const char* kNoOpenAudit = "Nyitott leltár nem található";
inline constexpr const char* kItemNotInAudit = "Tétel nem található a leltárban";
inline constexpr const char* kAuditReason = "Leltár korrekció";
// A variant that is not the product's (adjust_inventory), or no variant at all (adjust_stock).
inline constexpr const char* kNoSuchVariant = "A termékváltozat nem található";
inline constexpr const char* kNoSuchProduct = "A termék nem található";
// Beyond what a shop can hold (catalog/stock.hpp): a slip of the keys or a scanner's code
// typed into a quantity field.
inline constexpr const char* kStockStepTooLarge =
    "A készlet egy lépésben legfeljebb 1 000 000 darabbal változhat";
inline constexpr const char* kStockTooLarge = "A készlet legfeljebb 999 999 999 darab lehet";
inline constexpr const char* kCountTooLarge = "A számolt mennyiség legfeljebb 999 999 999 darab lehet";

}  // namespace pos::catalog

#pragma once
// Warranty cards issued at the till, kept in pos.db so that every browser and every backup of
// the till has them. A card's number names it: two cards never share one.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "base/context.hpp"
#include "base/result.hpp"
#include "json/json_out.hpp"

namespace pos::online {

inline constexpr const char* kWarrantyNumberTaken = "Ez a jótállási jegy sorszám már foglalt: ";

struct WarrantyCardRecord {
  std::string card_id;  // the page's own id of the card
  std::string card_number;
  std::string customer_name;
  std::string customer_email;
  std::string customer_phone;
  std::string product_name;
  std::string brand;
  std::string device_type;
  std::string condition;  // "new" or "used"
  std::string imei;
  std::string serial_number;
  std::optional<double> purchase_price;
  std::string purchase_date;
  std::string invoice_number;
  int64_t warranty_months = 0;
  std::string warranty_expiry;
  std::string status;
  std::string created_at;

  // Each one a column of warranty_cards.
  static constexpr auto fields() {
    using C = WarrantyCardRecord;
    return std::tuple{
        Field{"card_id", &C::card_id},
        Field{"card_number", &C::card_number},
        Field{"customer_name", &C::customer_name},
        Field{"customer_email", &C::customer_email},
        Field{"customer_phone", &C::customer_phone},
        Field{"product_name", &C::product_name},
        Field{"brand", &C::brand},
        Field{"device_type", &C::device_type},
        Field{"condition", &C::condition},
        Field{"imei", &C::imei},
        Field{"serial_number", &C::serial_number},
        Field{"purchase_price", &C::purchase_price},
        Field{"purchase_date", &C::purchase_date},
        Field{"invoice_number", &C::invoice_number},
        Field{"warranty_months", &C::warranty_months},
        Field{"warranty_expiry", &C::warranty_expiry},
        Field{"status", &C::status},
        Field{"created_at", &C::created_at},
    };
  }
};

// Stores the card and answers it as stored. The same card saved again (same number and id)
// answers the stored one; a number another card holds is refused.
Result<WarrantyCardRecord> save_warranty_card(CommandContext& ctx, json::Value card);
// Newest first.
Result<json::Raw> get_warranty_cards(CommandContext& ctx);

}  // namespace pos::online

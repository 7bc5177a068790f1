#pragma once
// Catalog and stock records sent to the pages.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/fields.hpp"
#include "json/json_out.hpp"

namespace pos {

struct Product {
  int64_t id = 0;
  std::string pid;
  std::string name;
  std::string slug;
  std::string sku;
  double price = 0;
  int64_t category_id = 0;
  std::string image_url;
  bool is_active = false;
  std::string barcode;
  std::string updated_at;

  // Also the products columns, by the same names.
  static constexpr auto fields() {
    using P = Product;
    return std::tuple{
        Field{"id", &P::id},
        Field{"pid", &P::pid},
        Field{"name", &P::name},
        Field{"slug", &P::slug},
        Field{"sku", &P::sku},
        Field{"price", &P::price},
        Field{"category_id", &P::category_id, "COALESCE(category_id, 0) AS category_id"},
        Field{"image_url", &P::image_url},
        Field{"is_active", &P::is_active},
        Field{"barcode", &P::barcode},
        Field{"updated_at", &P::updated_at},
    };
  }
};

struct ProductVariant {
  int64_t id = 0;
  std::string pid;
  int64_t product_id = 0;
  std::string sku;
  std::string name;
  double price = 0;
  int64_t stock_quantity = 0;
  bool is_active = false;
  std::string barcode;

  // Read from the product_variants row `pv` and its stock level `sl`.
  static constexpr auto fields() {
    using V = ProductVariant;
    return std::tuple{
        Field{"id", &V::id, "pv.id"},
        Field{"pid", &V::pid, "pv.pid"},
        Field{"product_id", &V::product_id, "pv.product_id"},
        Field{"sku", &V::sku, "pv.sku"},
        Field{"name", &V::name, "pv.name"},
        Field{"price", &V::price, "pv.price"},
        Field{"stock_quantity", &V::stock_quantity, "COALESCE(sl.quantity, pv.stock_quantity)"},
        Field{"is_active", &V::is_active, "pv.is_active"},
        Field{"barcode", &V::barcode, "COALESCE(pv.barcode, '')"},
    };
  }
};

struct Category {
  int64_t id = 0;
  std::string pid;
  std::string name;
  std::string slug;
  std::optional<int64_t> parent_id;

  // Also the categories columns, by the same names.
  static constexpr auto fields() {
    using C = Category;
    return std::tuple{Field{"id", &C::id}, Field{"pid", &C::pid}, Field{"name", &C::name}, Field{"slug", &C::slug},
                      Field{"parent_id", &C::parent_id}};
  }
};

struct StockLevel {
  int64_t id = 0;
  int64_t variant_id = 0;
  int64_t quantity = 0;
  int64_t reserved = 0;

  // Also the stock_levels columns, by the same names.
  static constexpr auto fields() {
    using L = StockLevel;
    return std::tuple{Field{"id", &L::id}, Field{"variant_id", &L::variant_id}, Field{"quantity", &L::quantity},
                      Field{"reserved", &L::reserved}};
  }
};

struct InventoryItem {
  int64_t product_id = 0;
  std::string product_pid;
  std::string product_name;
  std::string sku;
  double price = 0;
  int64_t category_id = 0;
  int64_t quantity = 0;
  // The variant the line stands for; none for a product without an active variant.
  std::optional<int64_t> variant_id;

  // Its rows are written straight into the answer (catalog::put_inventory_item).
  static constexpr auto fields() {
    using I = InventoryItem;
    return std::tuple{
        Field{"product_id", &I::product_id},
        Field{"product_pid", &I::product_pid},
        Field{"product_name", &I::product_name},
        Field{"sku", &I::sku},
        Field{"price", &I::price},
        Field{"category_id", &I::category_id},
        Field{"quantity", &I::quantity},
        Field{"variant_id", &I::variant_id},
    };
  }
};

struct StockMovement {
  int64_t id = 0;
  std::string pid;
  int64_t product_id = 0;
  std::string product_name;
  std::string movement_type;
  int64_t quantity_change = 0;
  std::optional<std::string> reason;
  std::string created_at;

  // Read from the stock_movements row `m` and its product `p`.
  static constexpr auto fields() {
    using M = StockMovement;
    return std::tuple{
        Field{"id", &M::id, "m.id"},
        Field{"pid", &M::pid, "m.pid"},
        Field{"product_id", &M::product_id, "m.product_id"},
        Field{"product_name", &M::product_name, "p.name"},
        Field{"movement_type", &M::movement_type, "m.movement_type"},
        Field{"quantity_change", &M::quantity_change, "m.quantity_change"},
        Field{"reason", &M::reason, "m.reason"},
        Field{"created_at", &M::created_at, "m.created_at"},
    };
  }
};

struct StockAudit {
  int64_t id = 0;
  std::string pid;
  std::string status;
  std::string started_at;
  std::optional<std::string> finished_at;
  int64_t total_items = 0;
  int64_t discrepancy_items = 0;
  std::optional<std::string> notes;

  // Also the stock_audits columns, by the same names.
  static constexpr auto fields() {
    using A = StockAudit;
    return std::tuple{
        Field{"id", &A::id},
        Field{"pid", &A::pid},
        Field{"status", &A::status},
        Field{"started_at", &A::started_at},
        Field{"finished_at", &A::finished_at},
        Field{"total_items", &A::total_items},
        Field{"discrepancy_items", &A::discrepancy_items},
        Field{"notes", &A::notes},
    };
  }
};

struct StockAuditItem {
  int64_t id = 0;
  std::string pid;
  int64_t audit_id = 0;
  int64_t product_id = 0;
  std::string product_name;
  int64_t expected_quantity = 0;
  std::optional<int64_t> counted_quantity;
  std::optional<int64_t> difference;
  std::optional<std::string> note;
  // The variant counted; none where the product's first variant stands in (an audit opened
  // before variants were counted apart, or a product without an active variant).
  std::optional<int64_t> variant_id;

  // Also the stock_audit_items columns, by the same names.
  static constexpr auto fields() {
    using I = StockAuditItem;
    return std::tuple{
        Field{"id", &I::id},
        Field{"pid", &I::pid},
        Field{"audit_id", &I::audit_id},
        Field{"product_id", &I::product_id},
        Field{"product_name", &I::product_name},
        Field{"expected_quantity", &I::expected_quantity},
        Field{"counted_quantity", &I::counted_quantity},
        Field{"difference", &I::difference},
        Field{"note", &I::note},
        Field{"variant_id", &I::variant_id},
    };
  }
};

struct StockAuditDetail {
  StockAudit audit;
  std::vector<StockAuditItem> items;

  static constexpr auto fields() {
    using D = StockAuditDetail;
    return std::tuple{Field{"audit", &D::audit}, Field{"items", &D::items}};
  }
};

}  // namespace pos

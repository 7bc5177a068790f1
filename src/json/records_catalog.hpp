#pragma once
// Catalog and stock records sent to the pages.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
};

struct Category {
  int64_t id = 0;
  std::string pid;
  std::string name;
  std::string slug;
  std::optional<int64_t> parent_id;
};

struct StockLevel {
  int64_t id = 0;
  int64_t variant_id = 0;
  int64_t quantity = 0;
  int64_t reserved = 0;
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
};

struct StockAuditDetail {
  StockAudit audit;
  std::vector<StockAuditItem> items;
};

void write(json::Out& o, const Product& r);
void write(json::Out& o, const ProductVariant& r);
void write(json::Out& o, const Category& r);
void write(json::Out& o, const StockLevel& r);
void write(json::Out& o, const InventoryItem& r);
void write(json::Out& o, const StockMovement& r);
void write(json::Out& o, const StockAudit& r);
void write(json::Out& o, const StockAuditItem& r);
void write(json::Out& o, const StockAuditDetail& r);

}  // namespace pos

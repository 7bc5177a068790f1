#pragma once
// The countable catalog line by line: one line per active variant of each countable product,
// or one for a countable product without an active variant. The inventory list shows these
// lines and a stock audit counts them, so both see the same goods. Tables: p, pv, sl.
#include "db/schema.hpp"

// clang-format off
#define POS_COUNTABLE_LINES                                                                                 \
  "FROM products p\n"                                                                                       \
  "LEFT JOIN product_variants pv ON pv.product_id = p.id AND pv.is_active = 1\n"                            \
  "LEFT JOIN stock_levels sl ON sl.variant_id = pv.id\n"                                                    \
  "WHERE p.is_active = 1\n"                                                                                 \
  "AND (p.is_dropship = 0 OR p.is_dropship IS NULL)\n"                                                      \
  "AND NOT " POS_LEGACY_SKU("COALESCE(p.sku, '')") "\n"                                                  \
  "AND NOT " POS_LEGACY_SKU("COALESCE(pv.sku, '')") "\n"
// clang-format on

// The line's name: the variant's when it has one, else the product's.
#define POS_COUNTABLE_LINE_NAME "COALESCE(NULLIF(pv.name, ''), p.name)"

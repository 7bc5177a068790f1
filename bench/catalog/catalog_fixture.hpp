#pragma once
// A phone shop's catalog as the benchmarks and the load run build it: 50 categories, products
// for phones with 1 to 4 colours each (variants with a code, name and barcode of their own, most
// with a stock row) and stock movements in time order.
#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace pos::bench {

struct CatalogShape {
  int products = 50000;
  int movements = 50000;
  // Added to every product and variant id, so the catalog can sit beside rows already there.
  int64_t id_base = 0;
};

// Product i (from 0) carries SKU "DV-%06d" of i and barcode "599%010d" of i * 13.
std::string catalog_sku(int i);
std::string catalog_barcode(int i);

// Fills an open database in one transaction; aborts the process on failure.
void fill_catalog(sqlite3* db, const CatalogShape& shape = {});

}  // namespace pos::bench

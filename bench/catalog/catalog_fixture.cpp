#include "catalog_fixture.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "db/sqlite.hpp"

namespace pos::bench {

namespace {

const char* const kKinds[] = {"Telefon tok", "Kijelzővédő fólia", "Töltő", "Kábel", "Fülhallgató",
                              "Akkumulátor", "Autós tartó", "Memóriakártya", "Okosóra szíj", "Hangszóró"};
const char* const kColours[] = {"Fekete", "Fehér", "Kék"};
const char* const kMovementTypes[] = {"sale", "return", "adjustment", "audit"};

void check(Result<void> r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "bench fixture: %s: %s\n", what, r.error().c_str());
    std::abort();
  }
}

template <class T>
T check(Result<T> r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "bench fixture: %s: %s\n", what, r.error().c_str());
    std::abort();
  }
  return std::move(r).value();
}

}  // namespace

std::string catalog_sku(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "DV-%06d", i);
  return buf;
}

std::string catalog_barcode(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "599%010d", i * 13);
  return buf;
}

void fill_catalog(sqlite3* db, const CatalogShape& shape) {
  using db::Stmt;
  const int64_t base = shape.id_base;
  auto tx = check(db::Transaction::begin(db), "begin");
  {
    auto st = check(Stmt::prepare(db, "INSERT INTO categories (id, pid, name, slug, parent_id) VALUES (?1, ?2, ?3, ?4, ?5)"), "categories");
    for (int c = 1; c <= 50; ++c) {
      sqlite3_reset(st.raw());
      st.bind(1, c).bind(2, "cat-" + std::to_string(c)).bind(3, "Kategória " + std::to_string(c)).bind(4, "kat-" + std::to_string(c));
      if (c > 10) st.bind(5, (c % 10) + 1);
      else st.bind_null(5);
      check(st.exec(), "category");
    }
  }
  auto product = check(Stmt::prepare(db,
      "INSERT INTO products (id, pid, name, slug, sku, price, category_id, image_url, is_active, is_dropship, barcode, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 0, ?10, ?11)"), "products");
  auto variant = check(Stmt::prepare(db,
      "INSERT INTO product_variants (id, pid, product_id, sku, name, price, stock_quantity, is_active) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1)"), "variants");
  auto stock = check(Stmt::prepare(db, "INSERT INTO stock_levels (variant_id, quantity, reserved) VALUES (?1, ?2, 0)"), "stock");
  int64_t variant_n = 0;
  for (int i = 0; i < shape.products; ++i) {
    const int64_t id = base + i + 1;
    const std::string sku = catalog_sku(i);
    const std::string name = std::string(kKinds[i % 10]) + " " + std::to_string(100 + (i * 7919) % 900) + " #" + std::to_string(i);
    sqlite3_reset(product.raw());
    product.bind(1, id).bind(2, "prod-" + std::to_string(i)).bind(3, name).bind(4, "slug-" + std::to_string(i)).bind(5, sku)
        .bind(6, 990.0 + (i % 40) * 250.0 + (i % 3 == 0 ? 0.5 : 0.0));
    if (i % 17 == 0) product.bind_null(7);
    else product.bind(7, 1 + i % 50);
    product.bind(8, "https://cdn.example.com/p/" + std::to_string(i) + ".jpg").bind(9, i % 25 == 0 ? 0 : 1)
        .bind(10, catalog_barcode(i)).bind(11, "2026-01-01T00:00:00+00:00");
    check(product.exec(), "product");
    for (int v = 0; v < 1 + i % 3; ++v) {
      ++variant_n;
      sqlite3_reset(variant.raw());
      variant.bind(1, base + variant_n).bind(2, "var-" + std::to_string(variant_n)).bind(3, id)
          .bind(4, sku + "-" + std::to_string(v + 1)).bind(5, kColours[v]).bind(6, v == 0 ? 0.0 : 1490.0 + v * 100)
          .bind(7, static_cast<int64_t>(variant_n % 23));
      check(variant.exec(), "variant");
      if (variant_n % 7 == 0) continue;  // some variants without a stock row
      sqlite3_reset(stock.raw());
      stock.bind(1, base + variant_n).bind(2, static_cast<int64_t>((variant_n * 31) % 120));
      check(stock.exec(), "stock row");
    }
  }
  auto movement = check(Stmt::prepare(db,
      "INSERT INTO stock_movements (pid, product_id, movement_type, quantity_change, reason, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"), "movements");
  char buf[64];
  for (int m = 0; m < shape.movements; ++m) {
    sqlite3_reset(movement.raw());
    // In time order, as they are written: one every ten minutes from the start of the year.
    const time_t when = 1767225600 + static_cast<time_t>(m) * 600;
    struct tm tm {};
    gmtime_r(&when, &tm);
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    movement.bind(1, "mov-" + std::to_string(m)).bind(2, base + 1 + (static_cast<int64_t>(m) * 37) % shape.products)
        .bind(3, kMovementTypes[m % 4]).bind(4, static_cast<int64_t>(m % 2 ? -1 : 3));
    if (m % 3) movement.bind(5, "Leltár korrekció");
    else movement.bind_null(5);
    movement.bind(6, std::string(buf));
    check(movement.exec(), "movement");
  }
  check(tx.commit(), "commit");
}

}  // namespace pos::bench

/*
 * Builds its rows from loop counters alone, with no random numbers, so the same shape gives the
 * same catalog each time and two measurements read the same data. fill_catalog writes categories
 * first, then each product followed by its variants and their stock rows, then the movements, so a
 * row is there before another refers to it. Names come from product_name, SKUs and barcodes from
 * the two public functions, which lets a caller work out what product i carries. All of it is one
 * transaction, and check ends the process at the first error, so a half-filled catalog is never
 * measured.
 */
#include "catalog_fixture.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <string>

#include "db/sqlite.hpp"

namespace pos::bench {

namespace {

// A phone shop's: most products are made for one phone, named "<phone> <kind> <maker> <series>",
// so the common words of a search ("iPhone 7", "tok") are shared by thousands of products.
const char* const kPhones[] = {
    "iPhone 6s", "iPhone 7", "iPhone 7 Plus", "iPhone 8", "iPhone 8 Plus", "iPhone X", "iPhone XR",
    "iPhone 11", "iPhone 11 Pro", "iPhone 12", "iPhone 12 mini", "iPhone 13", "iPhone 13 Pro", "iPhone 14",
    "iPhone 14 Pro Max", "iPhone 15", "iPhone 15 Pro", "iPhone 16", "iPhone 17", "iPhone 17 Pro",
    "Samsung Galaxy S7", "Samsung Galaxy S8", "Samsung Galaxy S20 FE", "Samsung Galaxy S21",
    "Samsung Galaxy S22 Ultra", "Samsung Galaxy S23", "Samsung Galaxy S24", "Samsung Galaxy A12",
    "Samsung Galaxy A15", "Samsung Galaxy A52s", "Samsung Galaxy A55", "Samsung Galaxy Note 10",
    "Xiaomi Redmi Note 12", "Xiaomi Redmi Note 13 Pro", "Xiaomi 14", "Huawei P30 Lite", "Motorola Moto G54",
    "Google Pixel 7", "Google Pixel 8 Pro", "OnePlus 12"};
const char* const kPhoneKinds[] = {
    "szilikon tok", "könyvtok", "ütésálló tok", "MagSafe tok", "átlátszó tok", "üvegfólia", "kijelzővédő fólia",
    "kameravédő fólia", "hálózati töltő", "autós töltő", "vezeték nélküli töltő", "kábel", "akkumulátor",
    "kijelző", "hátlap", "autós tartó"};
// One product in ten is made for no phone in particular.
const char* const kOtherKinds[] = {"Okosóra szíj 22 mm", "Bluetooth hangszóró", "Fülhallgató", "Memóriakártya 128GB",
                                   "Powerbank 10000 mAh", "USB-C kábel 1 m", "Lightning kábel 2 m", "Hangszóró"};
const char* const kMakers[] = {"Spigen", "Nillkin", "Baseus", "Ugreen", "Forcell", "Devia", "Mercury", "Tech-Protect"};
// Each variant is a colour, with a code of its own after the product's SKU and a barcode; half
// the products name their colours with the product's name ("… - Fekete"), as the stock list
// shows a variant's name in its product's place.
struct Colour {
  // Ends the variant's SKU: the first variant of product 3 is "DV-000003-FEH".
  const char* code;
  const char* name;
};
const Colour kColours[] = {{"FEK", "Fekete"},    {"FEH", "Fehér"},     {"EJF", "Éjfekete"}, {"EZU", "Ezüst"},
                           {"ARA", "Arany"},     {"ROZ", "Rozéarany"}, {"KEK", "Kék"},      {"SKE", "Sötétkék"},
                           {"PIR", "Piros"},     {"ZOL", "Zöld"},      {"LIL", "Lila"},     {"RZS", "Rózsaszín"},
                           {"SAR", "Sárga"},     {"NAR", "Narancs"},   {"ATL", "Átlátszó"}, {"SZU", "Szürke"},
                           {"GRA", "Grafit"},    {"MNT", "Menta"},     {"BOR", "Bordó"},    {"BEZ", "Bézs"}};

// j numbers the phone products without the gaps that every tenth product leaves, and is read as
// mixed digits: phone fastest, then kind, then maker, 40 * 16 * 8 = 5,120 combinations before they
// repeat. For i = 50, j is 45, so phone 5, kind 1, maker 0 and series 100 + 850 give "iPhone X
// könyvtok Spigen 950". The int product i * 7919 fits up to i = 271,181.
std::string product_name(int i) {
  const std::string series = std::to_string(100 + (i * 7919) % 900);
  if (i % 10 == 9) return std::string(kOtherKinds[(i / 10) % std::size(kOtherKinds)]) + " " + kMakers[i % 8] + " " + series;
  const size_t j = static_cast<size_t>(i - i / 10);
  const size_t phones = std::size(kPhones), kinds = std::size(kPhoneKinds);
  return std::string(kPhones[j % phones]) + " " + kPhoneKinds[(j / phones) % kinds] + " " +
         kMakers[(j / (phones * kinds)) % std::size(kMakers)] + " " + series;
}

const char* const kMovementTypes[] = {"sale", "return", "adjustment", "audit"};

void check(Result<void> r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "bench fixture: %s: %s\n", what, r.error().c_str());
    std::abort();
  }
}

// The overload for results with a value, which is moved out to the caller; a Result<void> goes to
// the plain function above.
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

// Zero-padded to 13 digits: product 50 has "5990000000650". Variants start with 598, so the two
// kinds never share a barcode.
std::string catalog_barcode(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "599%010d", i * 13);
  return buf;
}

void fill_catalog(sqlite3* db, const CatalogShape& shape) {
  using db::Stmt;
  // Moves product and variant ids only; category ids, pids, SKUs and barcodes are the same
  // whatever the base.
  const int64_t base = shape.id_base;
  auto tx = check(db::Transaction::begin(db), "begin");
  {
    auto st = check(Stmt::prepare(db, "INSERT INTO categories (id, pid, name, slug, parent_id) VALUES (?1, ?2, ?3, ?4, ?5)"), "categories");
    for (int c = 1; c <= 50; ++c) {
      // SQLite refuses to bind to a statement that has been stepped and not reset, so each insert
      // starts with a reset.
      sqlite3_reset(st.raw());
      st.bind(1, c).bind(2, "cat-" + std::to_string(c)).bind(3, "Kategória " + std::to_string(c)).bind(4, "kat-" + std::to_string(c));
      // Categories 11 to 50 hang under one of the first ten, which are already in: 11 under 2, 20
      // under 1.
      if (c > 10) st.bind(5, (c % 10) + 1);
      else st.bind_null(5);
      check(st.exec(), "category");
    }
  }
  auto product = check(Stmt::prepare(db,
      "INSERT INTO products (id, pid, name, slug, sku, price, category_id, image_url, is_active, is_dropship, barcode, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 0, ?10, ?11)"), "products");
  auto variant = check(Stmt::prepare(db,
      "INSERT INTO product_variants (id, pid, product_id, sku, name, price, stock_quantity, is_active, barcode) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1, ?8)"), "variants");
  auto stock = check(Stmt::prepare(db, "INSERT INTO stock_levels (variant_id, quantity, reserved) VALUES (?1, ?2, 0)"), "stock");
  int64_t variant_n = 0;
  for (int i = 0; i < shape.products; ++i) {
    const int64_t id = base + i + 1;
    const std::string sku = catalog_sku(i);
    const std::string name = product_name(i);
    sqlite3_reset(product.raw());
    product.bind(1, id).bind(2, "prod-" + std::to_string(i)).bind(3, name).bind(4, "slug-" + std::to_string(i)).bind(5, sku)
        .bind(6, 990.0 + (i % 40) * 250.0 + (i % 3 == 0 ? 0.5 : 0.0));
    // Bindings outlive a reset, so the null must be bound outright; otherwise product 17 would
    // keep the category of product 16.
    if (i % 17 == 0) product.bind_null(7);
    else product.bind(7, 1 + i % 50);
    product.bind(8, "https://cdn.example.com/p/" + std::to_string(i) + ".jpg").bind(9, i % 25 == 0 ? 0 : 1)
        .bind(10, catalog_barcode(i)).bind(11, "2026-01-01T00:00:00+00:00");
    check(product.exec(), "product");
    for (int v = 0; v < 1 + i % 4; ++v) {
      ++variant_n;
      // Steps of 3 through 20 colours keep a product's one to four variants distinct: product 3
      // takes colours 1, 4, 7 and 10.
      const Colour& colour = kColours[(static_cast<size_t>(i) * 7 + static_cast<size_t>(v) * 3) % std::size(kColours)];
      char barcode[32];
      std::snprintf(barcode, sizeof barcode, "598%010lld", static_cast<long long>(variant_n * 7));
      sqlite3_reset(variant.raw());
      variant.bind(1, base + variant_n).bind(2, "var-" + std::to_string(variant_n)).bind(3, id)
          .bind(4, sku + "-" + colour.code).bind(5, i % 2 ? name + " - " + colour.name : std::string(colour.name)).bind(6, v == 0 ? 0.0 : 1490.0 + v * 100)
          .bind(7, static_cast<int64_t>(variant_n % 23)).bind(8, std::string(barcode));
      check(variant.exec(), "variant");
      // Every seventh variant has only the stock_quantity of its own row, so a stock list must
      // cope with a missing stock_levels row.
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
    // UTC, so the text doesn't depend on the machine's time zone; in this format text order is
    // time order.
    gmtime_r(&when, &tm);
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    // 37 shares no factor with 50,000, so at the default shape each product gets exactly one
    // movement. The remainder needs at least one product when there are movements.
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

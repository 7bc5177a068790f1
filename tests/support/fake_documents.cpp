/*
 * Draws four kinds of document, an invoice, a ticket, a parcel label and a stock-taking report, as
 * PDF bytes held in memory. pdf_documents hands out one writer per kind; a writer reads loosely
 * typed JSON, builds a local Pdf, moves a y coordinate down the page as it draws, and returns what
 * finish() yields. Pdf wraps a cairo surface that streams into its own string, so the bytes are
 * complete only after finish(). The invoice also reads the seller from the till's SQLite file and
 * works out discounts and cash rounding from the amounts in the request.
 */
#include "support/fake_documents.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <qrencode.h>
#include <sqlite3.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "support/json_text.hpp"

namespace pos::test {

namespace {

using nlohmann::json;

// Points per millimetre: 72 points to the inch, 25.4 mm to the inch, so a 210 mm page is about 595
// points wide.
constexpr double kMm = 72.0 / 25.4;
constexpr const char* kFont = "DejaVu Sans";

// Lenient on purpose: a missing key, a null or an unparsable string counts as 0, and a string such
// as "1500" is parsed. Callers therefore can't tell an absent amount from a zero one.
double number_of(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return 0;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) {
    try {
      return std::stod(it->get<std::string>());
    } catch (const std::exception&) {
    }
  }
  return 0;
}

// A whole number grouped by thousands with plain blanks, so that a text search finds it.
std::string grouped(double amount) {
  long long n = std::llround(amount);
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  // A blank goes in wherever the digits still to come are a multiple of three, but not before the
  // first: 1234567 gets one with 6 and one with 3 left, giving "1 234 567". The sign is added at
  // the end, so it doesn't disturb the count.
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return (n < 0 ? "-" : "") + out;
}

std::string forints(double amount) { return grouped(amount) + " Ft"; }

// Cairo's write callback. It may run many times for one document, so it appends; `closure` is the
// Pdf's out_.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

enum class Align { kLeft, kRight, kCentre };

// One document being drawn, pages of one size; positions in points from the top left.
class Pdf {
 public:
  // Takes millimetres; everything after this, width() and height() included, is in points.
  Pdf(double width_mm, double height_mm, const std::string& title)
      : width_(width_mm * kMm), height_(height_mm * kMm) {
    // Cairo keeps the address of out_ until the surface is finished, so the object has to stay
    // where it is.
    surface_ = cairo_pdf_surface_create_for_stream(append, &out_, width_, height_);
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "Dorvo stand-in shop");
    cr_ = cairo_create(surface_);
  }
  // After finish() only the surface is left to release; when a writer throws halfway, the context
  // is still there and goes first. Destroying an unfinished surface may still write to out_, which
  // is alive until this body ends.
  ~Pdf() {
    if (cr_) cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  // A copy would share the cairo handles and release them twice, while the surface went on writing
  // to the first object's string.
  Pdf(const Pdf&) = delete;
  Pdf& operator=(const Pdf&) = delete;

  double width() const { return width_; }
  double height() const { return height_; }

  // Baseline at y; the text starts at x, ends there or is centred on it. Whatever would run
  // past `max_width` is cut off.
  void text(double x, double y, const std::string& s, double size, bool bold = false, Align align = Align::kLeft,
            double max_width = 0) {
    cairo_select_font_face(cr_, kFont, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, size);
    cairo_text_extents_t ext;
    // Measured with the face and size set just above, so those calls must come first. Alignment
    // uses the advance, which counts trailing blanks, not the inked width.
    cairo_text_extents(cr_, s.c_str(), &ext);
    double left = align == Align::kRight ? x - ext.x_advance : align == Align::kCentre ? x - ext.x_advance / 2 : x;
    // The clip would otherwise stay in force for everything drawn later; save and restore confine
    // it to this one text.
    cairo_save(cr_);
    if (max_width > 0) {
      // Reaches from 1.2 sizes above the baseline to 0.4 below it, leaving room for accents and
      // descenders. At size 9 that is 10.8 points up and 3.6 down. A max_width of 0 means no
      // clipping.
      cairo_rectangle(cr_, align == Align::kRight ? x - max_width : x, y - size * 1.2, max_width, size * 1.6);
      cairo_clip(cr_);
    }
    cairo_move_to(cr_, left, y);
    cairo_show_text(cr_, s.c_str());
    cairo_restore(cr_);
  }

  // A table row: the first cell from `left`, cut off well before the next column; each of the
  // others ends at its column's right edge.
  void row(double y, double left, const std::vector<double>& edges, const std::vector<std::string>& cells,
           bool bold = false) {
    // `cells` and `edges` must each hold at least one entry. The 50 points kept free leave space
    // for the second cell, which grows leftwards from edges[0].
    text(left, y, cells[0], 9, bold, Align::kLeft, edges[0] - left - 50);
    // Cell i ends at edges[i - 1], because the first cell has no edge of its own; surplus cells or
    // edges are ignored.
    for (size_t i = 1; i < cells.size() && i <= edges.size(); ++i) text(edges[i - 1], y, cells[i], 9, bold, Align::kRight);
  }

  void rule(double x0, double y, double x1, double line = 0.6) {
    cairo_set_line_width(cr_, line);
    cairo_move_to(cr_, x0, y);
    cairo_line_to(cr_, x1, y);
    cairo_stroke(cr_);
  }

  void box(double x, double y, double w, double h) {
    cairo_set_line_width(cr_, 0.8);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_stroke(cr_);
  }

  // A QR code of `data`, `side` wide with its four-module quiet zone.
  void qr(double x, double y, double side, const std::string& data) {
    // Version 0 lets the library pick the smallest symbol that fits. Byte mode with case
    // sensitivity keeps the data as given, where folding to upper case would change the code a
    // scanner reads back.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(data.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
    if (!code) throw std::runtime_error("QR code of " + data + " cannot be made");
    const int quiet = 4, n = code->width;
    // The quiet zone is taken out of `side`, not added to it: a 21-module code is divided into 29,
    // so with a side of 29 points each module is 1 point and the pattern starts 4 points in.
    double module = side / (n + 2 * quiet);
    for (int row = 0; row < n; ++row) {
      for (int col = 0; col < n; ++col) {
        // Only the lowest bit tells dark from light; the other bits describe the module's role in
        // the symbol.
        if (code->data[row * n + col] & 1)
          cairo_rectangle(cr_, x + (col + quiet) * module, y + (row + quiet) * module, module, module);
      }
    }
    // The loops only collect squares into one path; this call paints them all and clears the path
    // for the next drawing.
    cairo_fill(cr_);
  }

  // Code 128 bars of `data` filling w by h; the caller leaves the quiet zones beside it.
  void code128(double x, double y, double w, double h, const std::string& data) {
    std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) throw std::runtime_error("zint: no symbol");
    symbol->symbology = BARCODE_CODE128;
    // Zint's own caption is off; parcel_label_pdf prints the code under the bars itself.
    symbol->show_hrt = 0;
    int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    // Codes below ZINT_ERROR are success or warnings, so a warning still yields a drawing. The
    // second call's result goes into the same variable, and one check covers both steps.
    if (rc < ZINT_ERROR) rc = ZBarcode_Buffer_Vector(symbol.get(), 0);
    if (rc >= ZINT_ERROR) throw std::runtime_error(std::string("zint: ") + symbol->errtxt);
    const zint_vector* v = symbol->vector;
    // Width and height are scaled separately, so the symbol is stretched to fill the box exactly.
    // The bars keep their proportions to each other because they all share sx.
    double sx = w / v->width, sy = h / v->height;
    for (const zint_vector_rect* r = v->rectangles; r; r = r->next) {
      cairo_rectangle(cr_, x + r->x * sx, y + r->y * sy, r->width * sx, r->height * sy);
    }
    cairo_fill(cr_);
  }

  // Emits the current page and leaves a blank one of the same size; the caller has to reset its
  // own y. The last page needs no call, since finishing the surface emits it.
  void next_page() { cairo_show_page(cr_); }

  // Call once, as the last step: it gives up the context and moves the bytes out. The surface must
  // be finished before the string is taken, because cairo writes the remaining objects and the
  // file's trailer only then. Errors from earlier drawing on the surface stick to it and surface
  // here as an exception.
  std::string finish() {
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(surface_);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS)
      throw std::runtime_error(std::string("cairo: ") + cairo_status_to_string(cairo_surface_status(surface_)));
    return std::move(out_);
  }

 private:
  std::string out_;
  double width_, height_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
};

constexpr double kMargin = 18 * kMm;

// The seller as the till's settings name it, read from the till's own database when the
// stand-in was given it (the demo): a shop's backend knows the shop it invoices for.
struct Seller {
  // An empty field means unknown; invoice_pdf then prints a general name or leaves the line out.
  std::string company_name, address, tax_number;
};

// Never fails the invoice: with no path, an unreadable file or no settings table, the fields
// simply stay empty.
Seller seller_of(const std::string& till_db) {
  Seller s;
  if (till_db.empty()) return s;
  sqlite3* db = nullptr;
  // Read-only, so a wrong path gives an error instead of creating an empty database.
  if (sqlite3_open_v2(till_db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    // The till may hold a lock on its database; wait up to two seconds for it.
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, trim(value) FROM settings WHERE key IN "
                               "('seller_company_name', 'seller_address', 'seller_tax_number')", -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        // Null when the setting is NULL, and a std::string can't be built from that. The key can't
        // be null, as it matched the IN list.
        const unsigned char* v = sqlite3_column_text(st, 1);
        std::string value = v ? reinterpret_cast<const char*>(v) : "";
        if (key == "seller_company_name") s.company_name = std::move(value);
        if (key == "seller_address") s.address = std::move(value);
        if (key == "seller_tax_number") s.tax_number = std::move(value);
      }
    }
    // Must precede the close, which refuses while a statement is open. It accepts the null left by
    // a failed prepare.
    sqlite3_finalize(st);
  }
  // Needed after a failed open too, since SQLite usually hands out a handle even then.
  sqlite3_close(db);
  return s;
}

// The VAT of a gross amount at 27 %, as the till works it out (net rounded to the forint).
double vat_of(double gross) { return gross - std::round(gross / 1.27); }

// What the customer paid before the cash rounding, from what the till sent: the total, the
// subtotal after the tier discount and the sale's VAT (the VAT of that amount). A card sale
// is not rounded; a cash one is within 2 Ft of its total, and took no points when its
// subtotal is it.
double before_rounding(const json& order, bool cash) {
  const double total = number_of(order, "total"), subtotal = number_of(order, "subtotal"), tax = number_of(order, "tax_amount");
  if (!cash) return total;
  // Rounding to the nearest 5: 1002 gives 1000, 1003 gives 1005.
  const auto rounds_to_total = [&](double p) { return std::round(p / 5) * 5 == total; };
  // No points were used if the subtotal alone explains both the total and the VAT. A tax of 0
  // marks an exempt sale, where there is no VAT to compare.
  if (rounds_to_total(subtotal) && (tax == 0 || vat_of(subtotal) == tax)) return subtotal;
  // Otherwise tries the five whole amounts around the total, highest first, and takes the first
  // whose VAT matches. With total 1000, subtotal 1500 and tax 212, the amounts 1002, 1001 and 1000
  // each carry 213, so 999 is returned.
  for (double p = total + 2; p >= total - 2; --p) {
    if (p <= subtotal && (tax == 0 || vat_of(p) == tax)) return p;
  }
  // Nothing fits, so the invoice shows no rounding line.
  return total;
}

// One decimal at most, with a decimal comma: 1 of 8 gives "12,5%", 1 of 10 gives "10%". A whole of
// 0 gives "0%" instead of dividing by it.
std::string percent(double part, double whole) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", whole > 0 ? part / whole * 100 : 0);
  std::string s = buf;
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  for (char& c : s) if (c == '.') c = ',';
  return s + "%";
}

// The invoice as the till prints it: the lines, the discounts and the points taken off, net
// and VAT, the cash rounding, what was paid, and the seller of the till's settings.
std::string invoice_pdf(const json& invoice, const json& request, const std::string& till_db) {
  const std::string number = text_or_number_of(invoice, "number");
  // Without order data the amounts read as 0 and the item table stays empty.
  const json order = request.value("order_data", json::object());
  std::string method = text_or_number_of(request, "payment_method");
  if (method.empty()) method = text_or_number_of(order, "payment_method");
  // Decided from the raw value, before `method` is replaced by its printed name further down.
  const bool cash = method == "cash";
  const Seller seller = seller_of(till_db);
  Pdf pdf(210, 297, "Számla " + number);
  const double left = kMargin, right = pdf.width() - kMargin;
  double y = kMargin + 20;
  pdf.text(left, y, "SZÁMLA", 24, true);
  y += 20;
  pdf.text(left, y, "Számlaszám: " + number, 12, true);
  pdf.text(right, y, "Bemutató bolt, nem valódi számla", 9, false, Align::kRight);
  y += 16;
  pdf.text(left, y, "Rendelésszám: #" + text_or_number_of(order, "order_number"), 10);
  y += 28;
  const double half = (left + right) / 2;
  // Seller and buyer run down side by side, each with its own y, because either may have more
  // lines; the table starts below the longer one.
  double seller_y = y, buyer_y = y;
  pdf.text(left, seller_y, "Szállító (Kibocsátó)", 10, true);
  seller_y += 14;
  pdf.text(left, seller_y, seller.company_name.empty() ? "Szolgáltató" : seller.company_name, 10, true, Align::kLeft, half - left - 10);
  // y moves inside the call, so a line that is left out leaves no gap.
  if (!seller.address.empty()) pdf.text(left, seller_y += 13, seller.address, 10, false, Align::kLeft, half - left - 10);
  if (!seller.tax_number.empty()) pdf.text(left, seller_y += 13, "Adószám: " + seller.tax_number, 10);
  pdf.text(half, buyer_y, "Vevő (Fizető)", 10, true);
  buyer_y += 14;
  std::string buyer = text_or_number_of(request, "client_name");
  pdf.text(half, buyer_y, buyer.empty() ? "Vásárló" : buyer, 10, false, Align::kLeft, right - half);
  if (std::string tax = text_or_number_of(request, "client_tax_number"); !tax.empty())
    pdf.text(half, buyer_y += 13, "Adószám: " + tax, 10);
  std::string place;
  for (const char* key : {"client_postal_code", "client_city", "client_address"}) {
    std::string v = text_or_number_of(request, key);
    if (v.empty()) continue;
    place += (place.empty() ? "" : ", ") + v;
  }
  if (!place.empty()) pdf.text(half, buyer_y += 13, place, 10, false, Align::kLeft, right - half);
  y = std::max(seller_y, buyer_y) + 30;

  const double tax = number_of(order, "tax_amount");
  // The till sends no exemption flag that is read here; a VAT of 0 stands for it and changes the
  // VAT column, the label and the closing sentence.
  const bool exempt = tax == 0;
  const auto vat = [&](double gross) { return exempt ? 0 : vat_of(gross); };
  // Right edges of the last four columns; the product name starts at `left`.
  const std::vector<double> columns{right - 250, right - 170, right - 85, right};
  pdf.row(y, left, columns, {"Megnevezés", "Menny.", "Egységár", "ÁFA", "Bruttó érték"}, true);
  y += 5;
  pdf.rule(left, y, right);
  double lines = 0;
  for (const auto& line : order.value("items", json::array())) {
    const double gross = number_of(line, "total_price");
    lines += gross;
    y += 15;
    pdf.row(y, left, columns,
            {text_or_number_of(line, "product_name"), text_or_number_of(line, "quantity") + " db",
             forints(number_of(line, "unit_price")), forints(vat(gross)), forints(gross)});
  }
  const double total = number_of(order, "total");
  const double subtotal = number_of(order, "subtotal");
  const double paid = before_rounding(order, cash);
  // Both discounts are inferred from differences. Lines of 11000, a subtotal of 9900 and 9500 paid
  // give a tier discount of 1100, printed as 10%, and 400 points.
  const double tier_discount = lines - subtotal, points = subtotal - paid;
  // Below half a forint the row would print as 0 Ft, so it is left out; the same holds for the
  // points.
  if (tier_discount >= 0.5) {
    y += 15;
    pdf.row(y, left, columns, {"Kedvezmény (" + percent(tier_discount, lines) + ")", "", "", forints(-vat(tier_discount)), forints(-tier_discount)});
  }
  if (points >= 0.5) {
    y += 15;
    pdf.row(y, left, columns, {"Pontkedvezmény (" + grouped(points) + " pont)", "", "",
                               forints(-vat(points)), forints(-points)});
  }
  y += 8;
  pdf.rule(left, y, right);
  // Moves down by the text's own size plus 6 before drawing, so the larger final row gets more
  // room.
  const auto total_row = [&](const std::string& label, const std::string& value, double size = 10, bool bold = false) {
    y += size + 6;
    pdf.text(right - 140, y, label, size, bold, Align::kRight);
    pdf.text(right, y, value, size, bold, Align::kRight);
  };
  // Net is taken from the amount before rounding, and the VAT is the till's own figure, so the two
  // add up to `paid`; the rounding row then leads to the total.
  total_row("Nettó összeg:", forints(paid - tax));
  total_row(exempt ? "ÁFA összeg (AAM 0%):" : "ÁFA összeg (27%):", forints(tax));
  // Signed from the customer's side: 998 paid as 1000 shows "+2 Ft", 1002 paid as 1000 shows "-2
  // Ft".
  if (total != paid) total_row("Kerekítés (5 Ft-os szabály):", (total > paid ? "+" : "") + forints(total - paid));
  total_row("Fizetendő végösszeg:", forints(total), 14, true);
  y += 24;
  pdf.text(left, y, exempt ? "Alanyi adómentes (AAM) számla az Áfa tv. XIII. fejezete alapján. Az ÁFA összege 0 Ft."
                           : "A számla 27% általános forgalmi adót tartalmaz.", 9);
  // Other methods are printed as they came.
  if (method == "cash") method = "Készpénz";
  if (method == "card") method = "Bankkártya";
  y += 14;
  pdf.text(left, y, "Fizetés állapota: KIEGYENLÍTVE (" + method + ")", 9, true);
  return pdf.finish();
}

// `type` may be null; the ticket then carries a general title and no price, but the code is still
// drawn.
std::string ticket_pdf(const json& ticket, const json& type) {
  const std::string code = text_or_number_of(ticket, "barcode");
  Pdf pdf(105, 148, "Jegy " + code);
  const double left = 10 * kMm, right = pdf.width() - 10 * kMm, centre = pdf.width() / 2;
  double y = 16 * kMm;
  pdf.text(left, y, "BELÉPŐJEGY", 16, true);
  y += 20;
  pdf.text(left, y, type.is_object() ? text_or_number_of(type, "name") : "Jegy", 12, true, Align::kLeft, right - left);
  if (type.is_object() && number_of(type, "price") > 0) {
    y += 15;
    pdf.text(left, y, forints(number_of(type, "price")), 10);
  }
  const double side = 55 * kMm;
  y += 10;
  // qr() takes the top left corner, whereas text() takes a baseline, hence the extra 14 points
  // after the side is added.
  pdf.qr(centre - side / 2, y, side, code);
  y += side + 14;
  pdf.text(left, y, "Kód: " + code, 11, true);
  for (const char* key : {"customer_name", "nfc_uid", "valid_until"}) {
    std::string v = text_or_number_of(ticket, key);
    if (v.empty()) continue;
    y += 14;
    // The key is compared as a std::string because == on two char pointers would compare
    // addresses, not text.
    const char* label = key == std::string("customer_name") ? "Vendég: " : key == std::string("nfc_uid") ? "Karszalag: " : "Érvényes: ";
    pdf.text(left, y, label + v, 9, false, Align::kLeft, right - left);
  }
  return pdf.finish();
}

std::string parcel_label_pdf(const json& order) {
  const std::string code = text_or_number_of(order, "foxpost_barcode");
  Pdf pdf(100, 150, "Foxpost címke " + code);
  const double left = 8 * kMm, right = pdf.width() - 8 * kMm;
  double y = 14 * kMm;
  pdf.text(left, y, "FOXPOST", 20, true);
  pdf.text(right, y, "Csomagautomata", 9, false, Align::kRight);
  y += 10;
  pdf.rule(left, y, right, 1.5);
  y += 20;
  pdf.text(left, y, "Címzett:", 9, true);
  y += 14;
  pdf.text(left, y, text_or_number_of(order, "customer_name"), 12, true, Align::kLeft, right - left);
  y += 14;
  pdf.text(left, y, "Tel.: " + text_or_number_of(order, "recipient_phone"), 10);
  y += 14;
  pdf.text(left, y, "Rendelés: " + text_or_number_of(order, "order_number"), 10);
  // Ten modules of white on either side: the label's margins are wider than that.
  y += 30;
  const double bars_h = 28 * kMm;
  // The 8 mm margin plus 4 mm more puts the bars 12 mm from each edge of the 100 mm label, which
  // leaves them 76 mm.
  pdf.code128(left + 4 * kMm, y, right - left - 8 * kMm, bars_h, code);
  y += bars_h + 16;
  pdf.text(pdf.width() / 2, y, code, 13, true, Align::kCentre);
  return pdf.finish();
}

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so January and February belong to the year before and a leap day
  // comes last, where it shifts no other month.
  y -= m <= 2;
  // Rounds down for negative years too, which keeps yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, 0 for 1 March; the 153 spreads the 31 and 30 day months over each
  // run of five.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01, so that
  // date gives 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The UTC second at 01:00 on the last Sunday of a month: when Central Europe changes its clocks.
int64_t last_sunday_0100(int64_t year, unsigned month) {
  // The day before the next month's first is this month's last, so no table of month lengths is
  // needed. For October 2024 that is the 31st, a Thursday; stepping back 4 days gives Sunday the
  // 27th.
  const int64_t first_of_next = month == 12 ? days_from_civil(year + 1, 1, 1) : days_from_civil(year, month + 1, 1);
  int64_t day = first_of_next - 1;
  day -= (day + 4) % 7;  // 1970-01-01 was a Thursday: (day + 4) % 7 is 0 on a Sunday
  return day * 86400 + 3600;
}

// A stored time (RFC 3339 with its offset, or SQLite's "YYYY-MM-DD HH:MM:SS" in UTC) as the
// shop's clock in Budapest showed it; a text of another form as it stands.
std::string shop_time(const std::string& stored) {
  // Reads the fields, turns them into a UTC second, adds Budapest's offset and splits the result
  // again. "2024-07-01T12:00:00Z" and "2024-07-01 12:00:00" both give "2024. 07. 01. 14:00:00".
  int y, mo, d, h, mi, sec;
  char sep;
  if (std::sscanf(stored.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &sep, &h, &mi, &sec) != 7 || (sep != 'T' && sep != ' '))
    return stored;
  // Treats the written clock time as UTC for now; the offset, if there is one, is taken off below.
  int64_t t = days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + sec;
  std::string rest = stored.substr(19);
  // Drops fractions of a second so that the offset comes first: ".123+02:00" becomes "+02:00".
  if (!rest.empty() && rest[0] == '.') rest.erase(0, rest.find_first_not_of("0123456789", 1));
  int oh = 0, om = 0;
  // A "Z" or no suffix leaves the time as UTC. An offset ahead of UTC is subtracted: 12:00+02:00
  // is 10:00 UTC.
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-') && std::sscanf(rest.c_str() + 1, "%2d:%2d", &oh, &om) == 2)
    t -= (rest[0] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
  // Must be tested while t is still UTC, as both changes are given in UTC. The March moment
  // already counts as summer, the October one no longer does.
  const bool summer = t >= last_sunday_0100(y, 3) && t < last_sunday_0100(y, 10);
  t += summer ? 7200 : 3600;
  // Rounds down before 1970 as well, so `secs` stays within 0 to 86399: -1 gives day -1 and second
  // 86399.
  const int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  const int64_t secs = t - days * 86400;
  // Back from days to a civil date.
  const int64_t z = days + 719468, era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days first, so that dividing by 365 can't spill into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  // mp counts months from March, so 0 is March and 10 is January.
  const unsigned day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
  // January and February go back to the calendar year that follows their March-based one.
  const int64_t year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld. %02u. %02u. %02d:%02d:%02d", static_cast<long long>(year), month, day,
                static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
  return buf;
}

std::string stock_audit_pdf(const json& report) {
  const std::string pid = text_or_number_of(report, "pid");
  Pdf pdf(210, 297, "Leltár " + pid.substr(0, 8));
  const double left = kMargin, right = pdf.width() - kMargin, bottom = pdf.height() - kMargin;
  const std::vector<double> columns{right - 150, right - 75, right};
  double y = kMargin + 16;
  pdf.text(left, y, "Leltár jegyzőkönyv #" + pid.substr(0, 8), 18, true);
  y += 18;
  pdf.text(left, y, "Kezdés: " + shop_time(text_or_number_of(report, "started_at")) +
                       "   Befejezés: " + shop_time(text_or_number_of(report, "finished_at")), 9);
  if (std::string notes = text_or_number_of(report, "notes"); !notes.empty()) {
    y += 13;
    pdf.text(left, y, "Megjegyzés: " + notes, 9, false, Align::kLeft, right - left);
  }
  y += 13;
  pdf.text(left, y, "Eltérő tételek: " + text_or_number_of(report, "discrepancy_items"), 9);
  // Shared by the first page and every page after it; it works on the y of the function, so the
  // rows continue below the rule.
  auto heads = [&] {
    y += 24;
    pdf.row(y, left, columns, {"Termék", "Várt", "Számolt", "Eltérés"}, true);
    y += 5;
    pdf.rule(left, y, right);
  };
  heads();
  for (const auto& item : report.value("items", json::array())) {
    // Checked before drawing, so a row is never split or pushed into the bottom margin; the new
    // page repeats the column heads.
    if (y + 15 > bottom) {
      pdf.next_page();
      y = kMargin;
      heads();
    }
    y += 15;
    // A missing quantity becomes null and prints as a dash, which keeps an uncounted item apart
    // from one counted as 0.
    const json counted = item.value("counted_quantity", json());
    const json diff = item.value("difference", json());
    // The report's own difference is printed, not worked out again. Only the plus has to be added,
    // since dump() already writes a minus.
    std::string difference = diff.is_number() ? (diff.get<double>() > 0 ? "+" : "") + diff.dump() : "—";
    pdf.row(y, left, columns,
            {text_or_number_of(item, "product_name"), text_or_number_of(item, "expected_quantity"), counted.is_number() ? counted.dump() : "—",
             difference});
  }
  return pdf.finish();
}

}  // namespace

// The path is captured by value because the writers outlive this call. The database is opened anew
// for each invoice, so changed settings show on the next one. The order of the four must match the
// members of FakeDocuments.
FakeDocuments pdf_documents(const std::string& till_db) {
  return {[till_db](const json& invoice, const json& request) { return invoice_pdf(invoice, request, till_db); },
          ticket_pdf, parcel_label_pdf, stock_audit_pdf};
}

}  // namespace pos::test

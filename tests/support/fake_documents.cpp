#include "support/fake_documents.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <qrencode.h>
#include <zint.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "support/json_text.hpp"

namespace pos::test {

namespace {

using nlohmann::json;

constexpr double kMm = 72.0 / 25.4;
constexpr const char* kFont = "DejaVu Sans";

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

// Whole forints grouped by thousands with plain blanks, so that a text search finds them.
std::string forints(double amount) {
  long long n = std::llround(amount);
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return (n < 0 ? "-" : "") + out + " Ft";
}

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

enum class Align { kLeft, kRight, kCentre };

// One document being drawn, pages of one size; positions in points from the top left.
class Pdf {
 public:
  Pdf(double width_mm, double height_mm, const std::string& title)
      : width_(width_mm * kMm), height_(height_mm * kMm) {
    surface_ = cairo_pdf_surface_create_for_stream(append, &out_, width_, height_);
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "Dorvo stand-in shop");
    cr_ = cairo_create(surface_);
  }
  ~Pdf() {
    if (cr_) cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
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
    cairo_text_extents(cr_, s.c_str(), &ext);
    double left = align == Align::kRight ? x - ext.x_advance : align == Align::kCentre ? x - ext.x_advance / 2 : x;
    cairo_save(cr_);
    if (max_width > 0) {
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
    text(left, y, cells[0], 9, bold, Align::kLeft, edges[0] - left - 50);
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
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(data.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
    if (!code) throw std::runtime_error("QR code of " + data + " cannot be made");
    const int quiet = 4, n = code->width;
    double module = side / (n + 2 * quiet);
    for (int row = 0; row < n; ++row) {
      for (int col = 0; col < n; ++col) {
        if (code->data[row * n + col] & 1)
          cairo_rectangle(cr_, x + (col + quiet) * module, y + (row + quiet) * module, module, module);
      }
    }
    cairo_fill(cr_);
  }

  // Code 128 bars of `data` filling w by h; the caller leaves the quiet zones beside it.
  void code128(double x, double y, double w, double h, const std::string& data) {
    std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) throw std::runtime_error("zint: no symbol");
    symbol->symbology = BARCODE_CODE128;
    symbol->show_hrt = 0;
    int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    if (rc < ZINT_ERROR) rc = ZBarcode_Buffer_Vector(symbol.get(), 0);
    if (rc >= ZINT_ERROR) throw std::runtime_error(std::string("zint: ") + symbol->errtxt);
    const zint_vector* v = symbol->vector;
    double sx = w / v->width, sy = h / v->height;
    for (const zint_vector_rect* r = v->rectangles; r; r = r->next) {
      cairo_rectangle(cr_, x + r->x * sx, y + r->y * sy, r->width * sx, r->height * sy);
    }
    cairo_fill(cr_);
  }

  void next_page() { cairo_show_page(cr_); }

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

std::string invoice_pdf(const json& invoice, const json& request) {
  const std::string number = text_or_number_of(invoice, "number");
  const json order = request.value("order_data", json::object());
  Pdf pdf(210, 297, "Számla " + number);
  const double left = kMargin, right = pdf.width() - kMargin;
  double y = kMargin + 20;
  pdf.text(left, y, "SZÁMLA", 24, true);
  pdf.text(right, y, "Dorvo Demó Kft.", 12, true, Align::kRight);
  y += 20;
  pdf.text(left, y, "Számlaszám: " + number, 12, true);
  pdf.text(right, y, "Bemutató bolt, nem valódi számla", 9, false, Align::kRight);
  y += 16;
  pdf.text(left, y, "Rendelésszám: #" + text_or_number_of(order, "order_number"), 10);
  y += 28;
  pdf.text(left, y, "Vevő", 10, true);
  y += 14;
  pdf.text(left, y, text_or_number_of(request, "client_name"), 10);
  for (const char* key : {"client_tax_number", "client_address"}) {
    std::string v = text_or_number_of(request, key);
    if (v.empty()) continue;
    y += 13;
    pdf.text(left, y, key == std::string("client_tax_number") ? "Adószám: " + v : v, 10);
  }
  std::string town = text_or_number_of(request, "client_postal_code") + " " + text_or_number_of(request, "client_city");
  if (town != " ") {
    y += 13;
    pdf.text(left, y, town, 10);
  }
  y += 30;
  const std::vector<double> columns{right - 170, right - 85, right};
  pdf.row(y, left, columns, {"Megnevezés", "Menny.", "Egységár", "Összeg"}, true);
  y += 5;
  pdf.rule(left, y, right);
  for (const auto& line : order.value("items", json::array())) {
    y += 15;
    pdf.row(y, left, columns,
            {text_or_number_of(line, "product_name"), text_or_number_of(line, "quantity"), forints(number_of(line, "unit_price")),
             forints(number_of(line, "total_price"))});
  }
  y += 8;
  pdf.rule(left, y, right);
  y += 22;
  pdf.text(right, y, "Végösszeg: " + forints(number_of(order, "total")), 14, true, Align::kRight);
  y += 18;
  std::string method = text_or_number_of(request, "payment_method");
  if (method.empty()) method = text_or_number_of(order, "payment_method");
  if (method == "cash") method = "Készpénz";
  if (method == "card") method = "Bankkártya";
  pdf.text(right, y, "Fizetési mód: " + method, 9, false, Align::kRight);
  return pdf.finish();
}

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
  pdf.qr(centre - side / 2, y, side, code);
  y += side + 14;
  pdf.text(left, y, "Kód: " + code, 11, true);
  for (const char* key : {"customer_name", "nfc_uid", "valid_until"}) {
    std::string v = text_or_number_of(ticket, key);
    if (v.empty()) continue;
    y += 14;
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
  pdf.code128(left + 4 * kMm, y, right - left - 8 * kMm, bars_h, code);
  y += bars_h + 16;
  pdf.text(pdf.width() / 2, y, code, 13, true, Align::kCentre);
  return pdf.finish();
}

std::string stock_audit_pdf(const json& report) {
  const std::string pid = text_or_number_of(report, "pid");
  Pdf pdf(210, 297, "Leltár " + pid.substr(0, 8));
  const double left = kMargin, right = pdf.width() - kMargin, bottom = pdf.height() - kMargin;
  const std::vector<double> columns{right - 150, right - 75, right};
  double y = kMargin + 16;
  pdf.text(left, y, "Leltár jegyzőkönyv #" + pid.substr(0, 8), 18, true);
  y += 18;
  pdf.text(left, y, "Kezdés: " + text_or_number_of(report, "started_at") + "   Befejezés: " + text_or_number_of(report, "finished_at"), 9);
  if (std::string notes = text_or_number_of(report, "notes"); !notes.empty()) {
    y += 13;
    pdf.text(left, y, "Megjegyzés: " + notes, 9, false, Align::kLeft, right - left);
  }
  y += 13;
  pdf.text(left, y, "Eltérő tételek: " + text_or_number_of(report, "discrepancy_items"), 9);
  auto heads = [&] {
    y += 24;
    pdf.row(y, left, columns, {"Termék", "Várt", "Számolt", "Eltérés"}, true);
    y += 5;
    pdf.rule(left, y, right);
  };
  heads();
  for (const auto& item : report.value("items", json::array())) {
    if (y + 15 > bottom) {
      pdf.next_page();
      y = kMargin;
      heads();
    }
    y += 15;
    const json counted = item.value("counted_quantity", json());
    const json diff = item.value("difference", json());
    std::string difference = diff.is_number() ? (diff.get<double>() > 0 ? "+" : "") + diff.dump() : "—";
    pdf.row(y, left, columns,
            {text_or_number_of(item, "product_name"), text_or_number_of(item, "expected_quantity"), counted.is_number() ? counted.dump() : "—",
             difference});
  }
  return pdf.finish();
}

}  // namespace

FakeDocuments pdf_documents() {
  return {invoice_pdf, ticket_pdf, parcel_label_pdf, stock_audit_pdf};
}

}  // namespace pos::test

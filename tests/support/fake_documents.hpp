#pragma once
// The documents the stand-in shop answers: real PDFs, drawn with cairo, whose codes are
// encoded by qrencode (QR) and zint (Code 128) so that a scanner reads them back. Only the
// standalone fake backend links those libraries (fake_documents.cpp); it hands its writers to
// use_documents() at start. A backend without writers answers the document routes 501.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace pos::test {

struct FakeDocuments {
  // The invoice the shop issued ({id, number, url, pdf_url, status}) and the request the till
  // sent for it ({client_name, ..., order_data: {order_number, total, items: [...]}}).
  std::function<std::string(const nlohmann::json& invoice, const nlohmann::json& request)> invoice;
  // A sold ticket ({id, barcode, customer_name, valid_until, ...}) and its type (null when
  // the type is gone).
  std::function<std::string(const nlohmann::json& ticket, const nlohmann::json& type)> ticket;
  // A web order whose parcel was created: its foxpost_barcode, order_number, customer_name,
  // recipient_phone.
  std::function<std::string(const nlohmann::json& order)> parcel_label;
  // The stock-taking report as the stock page sends it ({pid, started_at, finished_at, notes,
  // discrepancy_items, items: [{product_name, expected_quantity, counted_quantity,
  // difference}]}).
  std::function<std::string(const nlohmann::json& report)> stock_audit;
};

// Set once, before the first request is served.
void use_documents(FakeDocuments writers);
const FakeDocuments& documents();

// The PDF writers; defined in fake_documents.cpp, which only the standalone program links.
// The invoice names the seller of the till's settings when `till_db` names its pos.db.
FakeDocuments pdf_documents(const std::string& till_db = "");

// What a document route answers: the PDF `writer` draws from `args`, or 501 when this build
// has no writer.
struct DocumentAnswer {
  int status;
  std::string body;
  std::string content_type;
};

template <class Writer, class... Args>
DocumentAnswer document_answer(const Writer& writer, const Args&... args) {
  if (!writer) return {501, "no document writer in this build", "text/plain"};
  return {200, writer(args...), "application/pdf"};
}

}  // namespace pos::test

/*
 * Carries out the pages' online commands, each as one backend request through the shared frame. A
 * constant Member row fixes the method, token, time-out and refusal texts, and the command adds
 * the path and body. Most commands end in call_json(); those that give some statuses a meaning of
 * their own call send() and look at the answer first. Only quick_create_product also touches the
 * local tables, after the backend has answered.
 */
#include "online/services.hpp"

#include "backend/text.hpp"
#include "base/error_codes.hpp"
#include "base/log.hpp"
#include "db/state.hpp"
#include "online/frame.hpp"
#include "online/quick_product.hpp"

namespace pos::online {

using backend::encode_form_component;
using backend::encode_path_segment;

namespace {

// Filled by send() with the request URL first, then the client's own error text.
constexpr std::string_view kConnectionFailed = "Kapcsolódási hiba ({}): {}";
constexpr std::string_view kCatalogJsonFailed = "JSON dekódolási hiba: {}";

// What differs between the members; the path and body are built by each command below.
constexpr Member kFetchNotifications{
    .method = "GET", .rule = Rule::StatusAndBody, .refusal = "Értesítések lekérdezése sikertelen ({}): {}"};
// The two placeholders take the status and then the body, in the order judge() passes them under
// StatusAndBody.
constexpr Member kMarkNotificationRead{
    .method = "POST", .rule = Rule::StatusAndBody, .refusal = "Olvasottnak jelölés sikertelen ({}): {}"};
constexpr Member kMarkAllNotificationsRead{
    .method = "POST", .rule = Rule::StatusAndBody, .refusal = "Összes olvasottnak jelölése sikertelen ({}): {}"};
// Token::None sends no bearer header, so this request needs no cashier token.
constexpr Member kCompanionSession{.method = "POST",
                                   .token = Token::None,
                                   .own_timeout_s = 10,
                                   .trims_base = true,
                                   .rule = Rule::StatusAndBody,
                                   .refusal = "Szerver hiba ({}): {}",
                                   .transport_text = kConnectionFailed,
                                   .json_text = "JSON hiba: {}"};
// No refusal text is set because pos_companion_events decides on each status itself. The short
// time-out keeps a slow poll from holding a worker for the default 30 seconds.
constexpr Member kCompanionEvents{
    .method = "GET", .token = Token::None, .own_timeout_s = 5, .trims_base = true, .rule = Rule::Own};
// judge() is not used for this member; lookup_catalog_barcode fills `refusal` itself and returns
// it as data.
constexpr Member kCatalogLookup{.method = "POST",
                                .own_timeout_s = 12,
                                .trims_base = true,
                                .rule = Rule::Own,
                                .refusal = "Központi katalógus válasz ({}): {}",
                                .transport_text = kConnectionFailed,
                                .json_text = kCatalogJsonFailed};
constexpr Member kQuickCreateProduct{.method = "POST",
                                     .own_timeout_s = 12,
                                     .trims_base = true,
                                     .rule = Rule::StatusAndBody,
                                     .refusal = "Termék létrehozása sikertelen ({}): {}",
                                     .transport_text = kConnectionFailed,
                                     .json_text = kCatalogJsonFailed};
// A row with just a method takes the defaults: cashier token, 30 second time-out, base URL as
// given and the Refused rule, whose text comes from refused_answer().
constexpr Member kFetchWebOrders{.method = "GET"};
constexpr Member kUpdateWebOrderStatus{.method = "PATCH"};
constexpr Member kFetchRepairs{.method = "GET"};
constexpr Member kCreateRepair{
    .method = "POST", .rule = Rule::Body, .refusal = "Nem sikerült létrehozni a javítási jegyet: {}"};
constexpr Member kLookupImei{.method = "POST", .rule = Rule::Body, .refusal = "IMEI ellenőrzés sikertelen: {}"};
constexpr Member kFetchRepairHistory{.method = "GET"};
constexpr Member kFoxpostCreateParcel{
    .method = "POST", .rule = Rule::Body, .refusal = "Foxpost csomag létrehozása sikertelen: {}"};
constexpr Member kFoxpostDownloadLabel{
    .method = "GET", .rule = Rule::Body, .refusal = "Foxpost címke letöltése sikertelen: {}"};
constexpr Member kFetchWebReturns{.method = "GET"};
constexpr Member kProcessWebReturn{
    .method = "PATCH", .rule = Rule::Body, .refusal = "Visszaküldés művelet sikertelen: {}"};

// Values from the pages go into paths through this, so a "/" inside a pid cannot split it into two
// segments.
std::string seg(std::string_view value) { return encode_path_segment(value); }

}  // namespace

Result<json::Value> fetch_notifications(CommandContext& ctx, std::optional<bool> unread_only,
                                        std::optional<int64_t> limit) {
  // With no arguments the query is limit=20; with limit 5 and unread_only true it is
  // limit=5&unread_only=true. A false flag is left out just like a missing one.
  std::string path = "/api/notifications?limit=" + std::to_string(limit.value_or(20));
  if (unread_only.value_or(false)) path += "&unread_only=true";
  return call_json(ctx, kFetchNotifications, path);
}

Result<json::Value> mark_notification_read(CommandContext& ctx, std::string pid) {
  return call_json(ctx, kMarkNotificationRead, "/api/notifications/" + seg(pid) + "/read");
}

Result<json::Value> mark_all_notifications_read(CommandContext& ctx) {
  return call_json(ctx, kMarkAllNotificationsRead, "/api/notifications/read-all");
}

Result<json::Value> pos_companion_session(CommandContext& ctx, std::optional<std::string> session_id,
                                          std::optional<std::string> device_name) {
  // session_id is sent in either case, as null when the page has none, so the key is present in
  // each request. A missing device name becomes "Kassza 1"; an empty one is sent as it is.
  json::Value body{{"device_name", device_name.value_or("Kassza 1")},
                   {"session_id", session_id ? json::Value(*session_id) : json::Value(nullptr)}};
  return call_json(ctx, kCompanionSession, "/api/pos/companion/session", &body);
}

Result<json::Value> pos_companion_events(CommandContext& ctx, std::string session_id) {
  // A request that gets no answer at all still fails here; only answers with a status reach the
  // checks below.
  POS_TRY_ASSIGN(Exchange ex, send(ctx, kCompanionEvents,
                                   "/api/pos/companion/events?session_id=" + encode_form_component(session_id)));
  // Tested before the general check, which would otherwise turn a lost session into an empty list
  // and leave the page polling it.
  if (ex.response.status == 404) return err(error_code::kSessionNotFound, "SESSION_NOT_FOUND");
  // A failed poll is only an empty one; the page polls again within the second.
  if (!backend::is_success(ex.response)) return json::Value::array();
  return read_json(kCompanionEvents, ex.response);
}

Result<json::Value> lookup_catalog_barcode(CommandContext& ctx, std::string barcode) {
  // Trimmed before the test, so a code of spaces alone counts as empty and is answered without a
  // request. The trimmed code is also the one sent and echoed back.
  const std::string code(backend::trim_unicode_space(barcode));
  if (code.empty()) return json::Value{{"error", "Üres vonalkód"}, {"status", "invalid_barcode"}};
  json::Value body{{"barcode", code}};
  POS_TRY_ASSIGN(Exchange ex, send(ctx, kCatalogLookup, "/api/catalog/lookup", &body));
  if (!backend::is_success(ex.response)) {
    // A status outside 2xx becomes an ordinary value, not an error: the page reads "not_found"
    // from `status`, and the backend's status and body from `message`. Transport failures have
    // already returned as errors above.
    return json::Value{
        {"barcode", code},
        {"message", fill(kCatalogLookup.refusal, {backend::status_display(ex.response.status), body_text(ex.response)})},
        {"status", "not_found"}};
  }
  return read_json(kCatalogLookup, ex.response);
}

Result<json::Value> quick_create_product(CommandContext& ctx, json::Value payload) {
  // The request is finished before the lock below is taken, so other database work does not wait
  // on the backend. If it is refused, nothing is stored.
  POS_TRY_ASSIGN(json::Value created, call_json(ctx, kQuickCreateProduct, "/api/products", &payload));
  // The product exists at the backend whatever happens here; the next catalog pull brings it.
  auto g = ctx.db.lock();
  // A failure here is logged and the created product is still returned; reporting an error could
  // lead the cashier to create it a second time.
  if (auto stored = store_quick_product(g.conn(), created); !stored) {
    app_log().warn("Quick-created product not stored locally: {}", stored.error());
  }
  return created;
}

Result<json::Value> fetch_web_orders(CommandContext& ctx, std::optional<std::string> status,
                                     std::optional<int64_t> limit) {
  // An empty status means no filter, the same as none, so the parameter is left out. A given one
  // is encoded, since it could contain "&" or "=".
  std::string path = "/api/orders?limit=" + std::to_string(limit.value_or(100));
  if (status && !status->empty()) path += "&status=" + backend::encode_query_component(*status);
  return call_json(ctx, kFetchWebOrders, path);
}

Result<json::Value> update_web_order_status(CommandContext& ctx, std::string order_pid, std::string status) {
  // The pid goes in the path and only the new status in the body.
  json::Value body{{"status", status}};
  return call_json(ctx, kUpdateWebOrderStatus, "/api/orders/" + seg(order_pid) + "/status", &body);
}

Result<json::Value> fetch_repairs(CommandContext& ctx, std::optional<int64_t> limit) {
  return call_json(ctx, kFetchRepairs, "/api/repair-notes?limit=" + std::to_string(limit.value_or(100)));
}

Result<json::Value> create_repair(CommandContext& ctx, json::Value payload) {
  // The page's payload is passed on unchanged, so its fields are checked by the backend and not
  // here.
  return call_json(ctx, kCreateRepair, "/api/repair-notes", &payload);
}

Result<json::Value> lookup_imei(CommandContext& ctx, std::string imei) {
  json::Value body{{"imei", imei}};
  return call_json(ctx, kLookupImei, "/api/imei/lookup", &body);
}

Result<json::Value> fetch_repair_history(CommandContext& ctx, std::string repair_pid) {
  return call_json(ctx, kFetchRepairHistory, "/api/repair-notes/" + seg(repair_pid) + "/history");
}

Result<json::Value> foxpost_create_parcel(CommandContext& ctx, std::string order_pid) {
  // Sent without call_json() because the conflict status has to be seen before judge() turns it
  // into a plain refusal.
  POS_TRY_ASSIGN(Exchange ex,
                 send(ctx, kFoxpostCreateParcel, "/api/orders/" + seg(order_pid) + "/foxpost/parcel"));
  // A conflict is the order's parcel made before: the page goes on to its label by the code.
  if (ex.response.status == 409) {
    // Same wording as any other refusal of this member, but with an error code the page can act
    // on.
    return err(error_code::kParcelExists, fill(kFoxpostCreateParcel.refusal, {body_text(ex.response)}));
  }
  // Passes 2xx answers on and fails the remaining statuses with the body as text.
  POS_TRY(judge(kFoxpostCreateParcel, ex.response));
  return read_json(kFoxpostCreateParcel, ex.response);
}

Result<json::Raw> foxpost_download_label(CommandContext& ctx, std::string order_pid) {
  POS_TRY_ASSIGN(Exchange ex, send(ctx, kFoxpostDownloadLabel, "/api/orders/" + seg(order_pid) + "/foxpost/label"));
  POS_TRY(judge(kFoxpostDownloadLabel, ex.response));
  // The label is returned byte by byte as a JSON list, not parsed: the bytes 37 and 80 become
  // [37,80]. judge() runs first so that an error body is not handed on as a label.
  return read_bytes(ex.response);
}

Result<json::Value> fetch_web_returns(CommandContext& ctx) {
  return call_json(ctx, kFetchWebReturns, "/api/returns");
}

Result<json::Value> process_web_return(CommandContext& ctx, std::string return_pid, std::string action) {
  // An empty object is sent so that the request has a JSON body; the action itself travels in the
  // path, encoded like the pid.
  json::Value body = json::Value::object();
  return call_json(ctx, kProcessWebReturn, "/api/returns/" + seg(return_pid) + "/" + seg(action), &body);
}

}  // namespace pos::online

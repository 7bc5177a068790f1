#pragma once
// The online-service commands: web-shop orders and returns, parcel lockers, repairs and IMEI,
// notifications, companion sessions and events, central catalog lookup and quick products.
// Each answers the backend's JSON as it came (the label: its bytes as a list of byte values).
#include <cstdint>
#include <optional>
#include <string>

#include "base/context.hpp"
#include "base/result.hpp"
#include "json/json_out.hpp"

namespace pos::online {

Result<json::Value> fetch_notifications(CommandContext& ctx, std::optional<bool> unread_only,
                                        std::optional<int64_t> limit);
Result<json::Value> mark_notification_read(CommandContext& ctx, std::string pid);
Result<json::Value> mark_all_notifications_read(CommandContext& ctx);

Result<json::Value> pos_companion_session(CommandContext& ctx, std::optional<std::string> session_id,
                                          std::optional<std::string> device_name);
Result<json::Value> pos_companion_events(CommandContext& ctx, std::string session_id);

Result<json::Value> lookup_catalog_barcode(CommandContext& ctx, std::string barcode);
Result<json::Value> quick_create_product(CommandContext& ctx, json::Value payload);

Result<json::Value> fetch_web_orders(CommandContext& ctx, std::optional<std::string> status,
                                     std::optional<int64_t> limit);
Result<json::Value> update_web_order_status(CommandContext& ctx, std::string order_pid, std::string status);

Result<json::Value> fetch_repairs(CommandContext& ctx, std::optional<int64_t> limit);
Result<json::Value> create_repair(CommandContext& ctx, json::Value payload);
Result<json::Value> lookup_imei(CommandContext& ctx, std::string imei);
Result<json::Value> fetch_repair_history(CommandContext& ctx, std::string repair_pid);

Result<json::Value> foxpost_create_parcel(CommandContext& ctx, std::string order_pid);
Result<json::Raw> foxpost_download_label(CommandContext& ctx, std::string order_pid);

Result<json::Value> fetch_web_returns(CommandContext& ctx);
Result<json::Value> process_web_return(CommandContext& ctx, std::string return_pid, std::string action);

}  // namespace pos::online

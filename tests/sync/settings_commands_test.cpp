/*
 * Drives the settings commands by name with JSON argument text, through a TestCore that each test
 * gets afresh, and compares the answered JSON or the error text exactly. Rows are planted either
 * by SQL or by save_setting and then read back through the commands. Several expectations lean on
 * rows a fresh core already holds, such as tax_rate "27" and sync_interval "30", so changing those
 * defaults breaks tests here.
 */
#include <gtest/gtest.h>

#include "test_core.hpp"

namespace pos {
namespace {

class SettingsCommands : public ::testing::Test {
 protected:
  test::TestCore t;
};

TEST_F(SettingsCommands, GetSettingAnswersValueEmptyOrNull) {
  t.sql("INSERT INTO settings (key, value) VALUES ('blank', '')");
  EXPECT_EQ(t.ok("get_setting", R"({"key":"tax_rate"})"), "27");
  EXPECT_EQ(t.ok("get_setting", R"({"key":"blank"})"), "");
  // A key with no row answers null and not an error, which keeps it apart from a stored blank
  // answering "".
  EXPECT_TRUE(t.ok("get_setting", R"({"key":"never_stored"})").is_null());
}

TEST_F(SettingsCommands, StoredNullIsADatabaseError) {
  t.sql("INSERT INTO settings (key, value) VALUES ('nul', NULL)");
  // The index is the column's place in the query: value is 0 when read alone and 1 when
  // get_settings reads it beside key. One NULL row fails the whole list.
  EXPECT_EQ(t.fails("get_setting", R"({"key":"nul"})"), "Invalid column type Null at index: 0, name: value");
  EXPECT_EQ(t.fails("get_settings"), "Invalid column type Null at index: 1, name: value");
}

TEST_F(SettingsCommands, SaveSettingReplacesAndKeysAreExact) {
  EXPECT_TRUE(t.ok("save_setting", R"({"key":"printer_name","value":"Zebra GK420"})").is_null());
  // Different case and a trailing space make a second key; trimming or folding keys would
  // overwrite the first value.
  EXPECT_TRUE(t.ok("save_setting", R"({"key":"Printer_Name ","value":"other"})").is_null());
  EXPECT_EQ(t.ok("get_setting", R"({"key":"printer_name"})"), "Zebra GK420");
  EXPECT_EQ(t.ok("get_setting", R"({"key":"Printer_Name "})"), "other");
}

TEST_F(SettingsCommands, ValuesMustBeText) {
  EXPECT_EQ(t.fails("save_setting", R"({"key":"sync_interval","value":30})"),
            "invalid args `value` for command `save_setting`: invalid type: integer `30`, expected a string");
  // The refused save left the stored text untouched.
  EXPECT_EQ(t.ok("get_setting", R"({"key":"sync_interval"})"), "30");
}

TEST_F(SettingsCommands, GetSettingsListsEveryRow) {
  auto all = t.ok("get_settings");
  ASSERT_TRUE(all.is_array());
  // Counts the rows of a fresh database, so a new default setting changes this number.
  EXPECT_EQ(all.size(), 7u);
  EXPECT_EQ(all[0], nlohmann::json::parse(std::string(R"({"key":"api_url","value":")") + POS_DEFAULT_BACKEND_URL + "\"}"));
}

// The address the core's own calls go to, as the settings page shows it: an address the core
// treats as unset (the developers' loopback one, a blank) is never answered.
TEST_F(SettingsCommands, BackendUrlIsTheOneTheCoreUses) {
  struct Case {
    const char* name;
    const char* pos_api_url;  // nullptr: not stored
    const char* api_url;
    std::string answer;
  } cases[] = {
      {"api_url empty", nullptr, "", POS_DEFAULT_BACKEND_URL},
      {"api_url the loopback address", nullptr, "http://localhost:5150", POS_DEFAULT_BACKEND_URL},
      {"api_url blank", " \t", " ", POS_DEFAULT_BACKEND_URL},
      {"api_url set", nullptr, " https://shop.example/ ", "https://shop.example/"},
      {"the device's address first", "https://device.example", "https://shop.example", "https://device.example"},
      {"a loopback device address skipped", "http://localhost:5150", "https://shop.example", "https://shop.example"},
  };
  for (const auto& c : cases) {
    // Both rows go first because a null pos_api_url is not saved: "api_url set" would otherwise
    // still see the blank device address of the case before it.
    t.sql("DELETE FROM settings WHERE key IN ('pos_api_url', 'api_url')");
    if (c.pos_api_url) t.ok("save_setting", nlohmann::json{{"key", "pos_api_url"}, {"value", c.pos_api_url}}.dump());
    t.ok("save_setting", nlohmann::json{{"key", "api_url"}, {"value", c.api_url}}.dump());
    EXPECT_EQ(t.ok("get_backend_url"), c.answer) << c.name;
  }
}

TEST_F(SettingsCommands, PendingSyncCountCountsOutboxRows) {
  t.sql("INSERT INTO sync_queue (action, entity_type, entity_id, data) VALUES ('create','order',1,'{}'),('create','customer',2,'{}')");
  EXPECT_EQ(t.ok("get_pending_sync_count"), 2);
}

}  // namespace
}  // namespace pos

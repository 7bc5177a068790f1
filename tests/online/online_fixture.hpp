/*
 * Gives each online test its own fake backend and till core, and writes that backend's URL and a
 * far-off token expiry into the till's settings before the test body runs.
 */
#pragma once
// A till signed in against the fake backend: every online command reaches it.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_backend.hpp"
#include "test_core.hpp"

namespace pos::test {

class OnlineTest : public ::testing::Test {
 protected:
  FakeBackend fake;
  TestCore t;

  void SetUp() override { use_base(fake.url()); }

  void use_base(const std::string& base) {
    t.sql("INSERT OR REPLACE INTO settings (key, value) VALUES ('pos_api_url', '" + base +
          "'), ('backend_token', 'kassza-token'), ('backend_token_expires', '99999999999')");
  }
  void sign_out() {
    t.sql("DELETE FROM settings WHERE key IN ('backend_token', 'backend_token_expires', 'backend_refresh_token', "
          "'pos_token', 'pos_token_expires', 'pos_refresh_token')");
  }
  std::string q(const std::string& sql) { return t.rows(sql); }
  RecordedRequest last() {
    // EXPECT does not end the test, so an empty list still has to yield a value; back() on it
    // would be undefined.
    auto r = fake.requests();
    EXPECT_FALSE(r.empty()) << "no request reached the backend";
    return r.empty() ? RecordedRequest{} : r.back();
  }
};

}  // namespace pos::test

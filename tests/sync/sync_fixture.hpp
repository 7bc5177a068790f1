/*
 * Supplies the base class and helpers the sync tests share. Both helpers work on process-wide
 * state, the logger registered as app_lib and the retry pause hook, and release it in their
 * destructors, so two of a kind must not overlap. SyncTest declares the fake first and the core
 * last: the core is destroyed first, while the backend and the pause hook are still there.
 */
#pragma once
// A till wired to a fake backend, with the retry pauses recorded instead of waited and the
// app_lib log lines captured.
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/helpers.hpp"
#include "db/sqlite.hpp"
#include "support/fake_backend.hpp"
#include "sync/fetch.hpp"
#include "test_core.hpp"

namespace pos::test {

// The app_lib lines written while it lives, as "level message".
class LogCapture {
 public:
  // The ring keeps the latest 512 lines; older ones fall out.
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(512)) {
    auto logger = std::make_shared<spdlog::logger>("app_lib", sink_);
    logger->set_pattern("%l %v");
    logger->set_level(spdlog::level::info);
    // Registering a name that is already taken throws, so the old logger has to go first.
    spdlog::drop("app_lib");
    spdlog::register_logger(logger);
  }
  ~LogCapture() { spdlog::drop("app_lib"); }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (auto l : sink_->last_formatted()) {
      while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
      out.push_back(std::move(l));
    }
    return out;
  }
  std::string joined() const {
    std::string s;
    for (const auto& l : lines()) s += l + "\n";
    return s;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

// Pauses between fetch attempts, recorded instead of waited.
class RecordedPauses {
 public:
  RecordedPauses() {
    {
      std::lock_guard lk(mu());
      list().clear();
    }
    sync::set_retry_pause(&record);
  }
  ~RecordedPauses() { sync::set_retry_pause(nullptr); }
  void clear() {
    std::lock_guard lk(mu());
    list().clear();
  }
  std::vector<int64_t> ms() const {
    std::lock_guard lk(mu());
    return list();
  }

 private:
  static std::mutex& mu() {
    static std::mutex m;
    return m;
  }
  // The hook is a plain function with no object to write to, so the list is static. It outlives
  // each test, which is why the constructor empties it.
  static std::vector<int64_t>& list() {
    static std::vector<int64_t> l;
    return l;
  }
  static void record(std::chrono::milliseconds d) {
    std::lock_guard lk(mu());
    list().push_back(d.count());
  }
};

class SyncTest : public ::testing::Test {
 protected:
  void SetUp() override { set("pos_api_url", fake.url()); }

  // Returns void because ASSERT_TRUE needs it. A failed write leaves only this helper, and the
  // calling test runs on.
  void set(const std::string& key, const std::string& value) {
    auto g = t.core().db().lock();
    ASSERT_TRUE(db::write_setting(g.conn(), key, value).ok());
  }
  std::string valid_until() { return std::to_string(db::unix_now() + 82'800); }
  void device_token(const std::string& token) {
    set("pos_token", token);
    set("pos_token_expires", valid_until());
  }
  void cashier_token(const std::string& token) {
    set("backend_token", token);
    set("backend_token_expires", valid_until());
  }
  // "<none>" when the key is not stored.
  std::string setting(const std::string& key) {
    std::string v = t.rows("SELECT '=' || value FROM settings WHERE key = '" + key + "'");
    return v.empty() ? "<none>" : v.substr(1);
  }

  FakeBackend fake;
  RecordedPauses pauses;
  TestCore t;
};

}  // namespace pos::test

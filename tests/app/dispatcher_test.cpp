/*
 * Tests how JSON arguments become typed parameters, how a result or coded error becomes an answer,
 * and how the dispatcher runs commands. Small bodies are wrapped by command<...>() into entries
 * that ArgumentKinds runs directly on the test's thread, while Dispatch goes through the core's
 * dispatcher and its command table. There a Direct command replies before invoke returns and a
 * Task command replies later from another thread, so the Task tests wait on promises.
 */
#include "app/dispatcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "app/command.hpp"
#include "test_core.hpp"

namespace pos {
namespace {

// Bodies that echo what the dispatcher read, to see each argument kind arrive.
Result<json::Value> echo_whole(CommandContext&, int64_t n) { return json::Value(n); }
Result<json::Value> echo_number(CommandContext&, double x) { return json::Value(x); }
Result<json::Value> echo_flag(CommandContext&, bool b) { return json::Value(b); }
Result<json::Value> echo_list(CommandContext&, std::vector<int64_t> v) { return json::Value(v); }
Result<json::Value> echo_bytes(CommandContext&, Bytes b) { return json::Value(b.data); }
Result<json::Value> echo_any(CommandContext&, json::Value v) { return v; }
// A missing key and an explicit null both arrive as an empty optional and come out as null, while
// a limit of 0 stays 0.
Result<json::Value> echo_opts(CommandContext&, std::optional<int64_t> limit, std::optional<std::string> note) {
  json::Value out = json::Value::object();
  out["limit"] = limit ? json::Value(*limit) : json::Value();
  out["note"] = note ? json::Value(*note) : json::Value();
  return out;
}
Result<json::Value> two_texts(CommandContext&, std::string a, std::string b) { return json::Value(a + b); }

// The strings after the body name the JSON keys of its parameters in order, leaving out the
// CommandContext; a key renamed here must change in the test rows too.
constexpr auto kWhole = command<"echo_whole", Mode::Task, &echo_whole, "productId">();
constexpr auto kNumber = command<"echo_number", Mode::Task, &echo_number, "amount">();
constexpr auto kFlag = command<"echo_flag", Mode::Task, &echo_flag, "unreadOnly">();
constexpr auto kList = command<"echo_list", Mode::Task, &echo_list, "variantIds">();
constexpr auto kBytes = command<"echo_bytes", Mode::Direct, &echo_bytes, "bytes">();
constexpr auto kAny = command<"echo_any", Mode::Task, &echo_any, "payload">();
constexpr auto kOpts = command<"echo_opts", Mode::Task, &echo_opts, "limit", "note">();
constexpr auto kTwo = command<"two_texts", Mode::Task, &two_texts, "first", "second">();

// Calls an entry's run function directly, so nothing is looked up by name and the mode plays no
// part: the Direct kBytes runs like the Task entries. The core is here to supply the context's
// database.
class ArgumentKinds : public ::testing::Test {
 protected:
  test::TestCore t;
  Outcome run(const CommandEntry& e, const std::string& args) {
    CommandContext ctx{t.core().db()};
    // The parser keeps 9223372036854775808, one past the int64_t maximum, as an unsigned integer,
    // so it is refused as an integer out of range and not as a floating point value.
    return e.run(ctx, nlohmann::json::parse(args));
  }
};

// Each value reaches the body by its argument's kind, or the command is refused naming the
// argument and why.
TEST_F(ArgumentKinds, ValuesAreReadOrRefusedByKind) {
  struct Case {
    const CommandEntry* cmd;
    const char* args;
    bool ok;
    // Compared whole, so the format counts: 1000 read as a double is written back as 1000.0, and
    // an object given with keys b, a comes back as a, b.
    const char* text;  // the answer, or the refusal
  } cases[] = {
      {&kWhole, R"({"productId":12})", true, "12"},
      {&kWhole, R"({"productId":-9223372036854775808})", true, "-9223372036854775808"},
      {&kNumber, R"({"amount":1000})", true, "1000.0"},
      {&kNumber, R"({"amount":12.5})", true, "12.5"},
      {&kFlag, R"({"unreadOnly":true})", true, "true"},
      {&kList, R"({"variantIds":[1,2,3]})", true, "[1,2,3]"},
      {&kList, R"({"variantIds":[]})", true, "[]"},
      {&kBytes, R"({"bytes":[0,37,255]})", true, "[0,37,255]"},
      {&kAny, R"({"payload":{"b":1,"a":[null,"x"]}})", true, R"({"a":[null,"x"],"b":1})"},
      {&kAny, R"({"payload":null})", true, "null"},
      {&kOpts, R"({})", true, R"({"limit":null,"note":null})"},
      {&kOpts, R"({"limit":null,"note":"x"})", true, R"({"limit":null,"note":"x"})"},
      {&kOpts, R"({"limit":0,"extra":"ignored"})", true, R"({"limit":0,"note":null})"},
      // Refused: the argument, then what was wrong with it.
      {&kWhole, R"({})", false, "invalid args `productId` for command `echo_whole`: command echo_whole missing required key productId"},
      {&kWhole, R"({"productId":12.5})", false, "invalid args `productId` for command `echo_whole`: invalid type: floating point `12.5`, expected i64"},
      {&kWhole, R"({"productId":12.0})", false, "invalid args `productId` for command `echo_whole`: invalid type: floating point `12.0`, expected i64"},
      {&kWhole, R"({"productId":"12"})", false, "invalid args `productId` for command `echo_whole`: invalid type: string \"12\", expected i64"},
      {&kWhole, R"({"productId":9223372036854775808})", false, "invalid args `productId` for command `echo_whole`: invalid value: integer `9223372036854775808`, expected i64"},
      {&kWhole, R"({"productId":null})", false, "invalid args `productId` for command `echo_whole`: invalid type: null, expected i64"},
      {&kNumber, R"({"amount":"5"})", false, "invalid args `amount` for command `echo_number`: invalid type: string \"5\", expected f64"},
      {&kFlag, R"({"unreadOnly":1})", false, "invalid args `unreadOnly` for command `echo_flag`: invalid type: integer `1`, expected a boolean"},
      {&kList, R"({"variantIds":{"a":1}})", false, "invalid args `variantIds` for command `echo_list`: invalid type: map, expected a sequence"},
      {&kList, R"({"variantIds":[1,"2"]})", false, "invalid args `variantIds` for command `echo_list`: invalid type: string \"2\", expected i64"},
      {&kBytes, R"({"bytes":[1,256]})", false, "invalid args `bytes` for command `echo_bytes`: invalid value: integer `256`, expected u8"},
      {&kBytes, R"({"bytes":"AQI="})", false, "invalid args `bytes` for command `echo_bytes`: invalid type: string \"AQI=\", expected a sequence"},
      {&kAny, R"({})", false, "invalid args `payload` for command `echo_any`: command echo_any missing required key payload"},
      {&kOpts, R"({"limit":"ten"})", false, "invalid args `limit` for command `echo_opts`: invalid type: string \"ten\", expected i64"},
      // Arguments are read in order: the first bad one is the one reported.
      {&kTwo, R"({"second":1})", false, "invalid args `first` for command `two_texts`: command two_texts missing required key first"},
      {&kTwo, R"({"first":"a","second":[]})", false, "invalid args `second` for command `two_texts`: invalid type: sequence, expected a string"},
  };
  for (const auto& c : cases) {
    Outcome o = run(*c.cmd, c.args);
    EXPECT_EQ(o.ok, c.ok) << c.cmd->name << " " << c.args << ": " << o.text;
    EXPECT_EQ(o.text, c.text) << c.cmd->name << " " << c.args;
  }
}

class Dispatch : public ::testing::Test {
 protected:
  test::TestCore t;
};

TEST_F(Dispatch, UnknownNamesAreNotHandled) {
  // Names must match exactly: a capital letter, a space on either side, an empty name and a
  // trailing newline are all unknown.
  for (const char* name : {"Get_settings", "get_settings ", " get_settings", "", "get_setting\n"}) {
    bool replied = false;
    // For an unknown name invoke returns false without calling the callback, so a host that gets
    // false has to produce the answer itself; t.call below shows its text and code.
    bool handled = t.core().dispatcher().invoke(name, nlohmann::json::object(), [&](Outcome) { replied = true; });
    EXPECT_FALSE(handled) << '"' << name << '"';
    EXPECT_FALSE(replied);
    Outcome o = t.call(name);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.text, std::string("Command ") + name + " not found");
    EXPECT_EQ(o.code, "command_not_found");
  }
}

// Every host writes an answer this one way; the code is added only when the error has one.
TEST(AnswerText, CodeStandsBesideTheTextOnlyWhenGiven) {
  struct Case {
    // Holds ok, text and code in that order. When ok is true the text is already JSON and goes in
    // as it is; otherwise it is plain text and is escaped into a JSON string, like the quotes and
    // newline in the last row.
    Outcome outcome;
    const char* text;
  } cases[] = {
      {{true, R"({"a":1})", ""}, R"({"ok":{"a":1}})"},
      {{true, "null", "ignored"}, R"({"ok":null})"},
      {{false, "database is locked", ""}, R"({"err":"database is locked"})"},
      {{false, "zárva \"x\"\n", "register_closed"}, R"({"err":"zárva \"x\"\n","code":"register_closed"})"},
  };
  for (auto& c : cases) EXPECT_EQ(answer_text(c.outcome), c.text) << c.text;
}

// A body's coded error keeps its code through the argument reading and the result writing;
// an argument the dispatcher cannot read is refused by text alone.
Result<json::Value> refuse_coded(CommandContext&, int64_t) { return err("register_closed", "zárva"); }
Result<void> refuse_void(CommandContext&) { return err("saved_not_opened", "mentve"); }
// POS_TRY returns refuse_void's error from here, so the last line is not reached; the code
// saved_not_opened has to survive being passed on to the caller's Result.
Result<void> pass_on(CommandContext& ctx) {
  POS_TRY(refuse_void(ctx));
  return {};
}
constexpr auto kCoded = command<"refuse_coded", Mode::Task, &refuse_coded, "n">();
constexpr auto kPassed = command<"pass_on", Mode::Task, &pass_on>();

TEST_F(ArgumentKinds, CodedErrorsKeepTheirCode) {
  struct Case {
    const CommandEntry* cmd;
    const char* args;
    // Null where the wording is not checked: {"n":"x"} is refused before refuse_coded runs, so its
    // code is empty and not register_closed.
    const char* text;
    const char* code;
  } cases[] = {
      {&kCoded, R"({"n":1})", "zárva", "register_closed"},
      {&kCoded, R"({"n":"x"})", nullptr, ""},
      {&kPassed, "{}", "mentve", "saved_not_opened"},
  };
  for (const auto& c : cases) {
    Outcome o = run(*c.cmd, c.args);
    EXPECT_FALSE(o.ok) << c.args;
    // Comparing a std::string with a null char pointer is undefined, so the row without a text
    // must skip this.
    if (c.text) {
      EXPECT_EQ(o.text, c.text) << c.args;
    }
    EXPECT_EQ(o.code, c.code) << c.args;
  }
}

TEST_F(Dispatch, TableNamesAreUniqueAndFindable) {
  std::set<std::string_view> names;
  for (const auto& e : command_table()) {
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
    // Compares addresses, so e must stay a reference: a copy would fail here even with the same
    // name.
    EXPECT_EQ(find_command(e.name), &e);
  }
}

TEST_F(Dispatch, DirectCommandsAnswerBeforeReturning) {
  bool replied = false;
  Outcome got;
  bool handled = t.core().dispatcher().invoke(
      "print_window", nlohmann::json::object(),
      [&](Outcome o) {
        replied = true;
        got = o;
      });
  // True means that the name was found, not that the command did its work: the answer here says
  // that a window is lacking.
  EXPECT_TRUE(handled);
  EXPECT_TRUE(replied);
  EXPECT_EQ(got.text, "print_window needs the till's window; this host has none");
  EXPECT_EQ(t.fails("configure_printer_label_size", R"({"printerName":"Zebra","heightMm":30})"),
            "invalid args `widthMm` for command `configure_printer_label_size`: command "
            "configure_printer_label_size missing required key widthMm");
}

TEST_F(Dispatch, TaskCommandsRunOffTheCallingThreadAndAllAnswer) {
  const int n = 64;
  // Sized once up front, since the callbacks reach their promise by index through a reference and
  // a resize could move the elements under them.
  std::vector<std::promise<Outcome>> replies(n);
  auto caller = std::this_thread::get_id();
  std::atomic<int> on_caller{0};
  for (int i = 0; i < n; ++i) {
    std::string args = R"({"key":"k)" + std::to_string(i) + R"(","value":"v"})";
    // The index is captured by value because the loop may have moved on or ended when a callback
    // runs; the rest is captured by reference and must outlive the replies.
    ASSERT_TRUE(t.core().dispatcher().invoke("save_setting", nlohmann::json::parse(args), [&, i](Outcome o) {
      // Counted before set_value, so the total read at the end is complete once all the futures
      // have answered.
      if (std::this_thread::get_id() == caller) ++on_caller;
      replies[i].set_value(std::move(o));
    }));
  }
  for (auto& p : replies) {
    Outcome o = p.get_future().get();
    EXPECT_TRUE(o.ok) << o.text;
    EXPECT_EQ(o.text, "null");
  }
  EXPECT_EQ(on_caller.load(), 0);
  // Saving settings puts nothing in sync_queue, whose rows this command counts.
  EXPECT_EQ(t.ok("get_pending_sync_count"), 0);
}

TEST_F(Dispatch, CommandAnswersDuringALongLockHoldWaitTheirTurn) {
  // get_setting takes this same lock first, so its answer has to wait. invoke must still return
  // meanwhile, or this thread would not reach the unlock.
  auto g = t.core().db().lock();
  std::promise<Outcome> p;
  ASSERT_TRUE(t.core().dispatcher().invoke("get_setting", nlohmann::json::parse(R"({"key":"tax_rate"})"),
                                           [&](Outcome o) { p.set_value(std::move(o)); }));
  auto f = p.get_future();
  EXPECT_EQ(f.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  // Must come before f.get(), which would otherwise wait for ever on a command blocked by this
  // thread.
  g.unlock();
  EXPECT_EQ(f.get().text, "\"27\"");
}

}  // namespace
}  // namespace pos

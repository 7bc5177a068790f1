// pos_load: the loopback host under a shop's load. Seeds a data directory with a catalog, a
// history of sales and an open shift; starts `dorvo-pos --serve` on it; runs concurrent
// clients that call the commands the pages call, the way the pages call them; then the same
// commands through posctl, one process per call, as a script runs it (and, while the clients
// run, a script recording sales beside them); prints one table and checks pos.db. Exits non-zero when a request failed or went unanswered, when the host
// stopped answering, or when the database is not consistent afterwards.
//
//   pos_load [--clients N] [--seconds S] [--posctl-seconds S] [--products N] [--sales N]
//            [--timeout S] [--stall S] [--host PATH] [--posctl PATH] [--keep]
//   POS_LOAD_SECONDS shortens (or lengthens) the default run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "app/paths.hpp"
#include "base/money.hpp"
#include "catalog/catalog_fixture.hpp"
#include "load/child.hpp"
#include "load/flags.hpp"
#include "sales/history.hpp"

// Measures a till under load and then compares what it acknowledged with what it stored. run()
// sets the order: seed fills the database and takes a Shop snapshot, posctl gives the shift's
// figures, the host starts, and run_clients blocks while helper threads work beside it until
// beside_stop is set. Threads count into a Tally or Side of their own, which is merged under a
// mutex or read after a join. An acknowledged Sale travels from make_sale through take_answer to
// check_db, which looks it up among the rows above the snapshot's last ids. That check runs after
// the host has ended.
extern char** environ;

namespace {

using namespace pos::load;
using nlohmann::json;

constexpr const char* kInvokePath = "/__dorvo__/invoke";
// The catalog sits above the history's own five products.
constexpr int64_t kCatalogIdBase = 1000;
// Taken off --sales before the history is seeded, so that the total comes out as asked: 20000
// becomes 19800 plus these 200. The flag's least value, twice this number, leaves at least 200 for
// the history.
constexpr int kOpenShiftSales = 200;  // the history's open shift brings these

struct Options {
  int clients = 8;
  double seconds = 60;
  // Without the flag the posctl part runs as long as the clients do.
  std::optional<double> posctl_seconds;
  int products = 50000;
  int sales = 20000;
  double timeout = 15;  // a request without an answer by then is unanswered
  // Less than the time-out by default, so that the watchdog finds a stuck host, and dumps its
  // threads, before the waiting requests give up.
  double stall = 10;    // no answer at all for this long, with requests out: the host is stuck
  std::string host = POS_LOAD_HOST;
  std::string posctl = POS_LOAD_POSCTL;
  bool keep = false;
};

constexpr Usage kUsage{"pos_load",
                       "[--clients N] [--seconds S] [--posctl-seconds S] [--products N] [--sales N] [--timeout S] "
                       "[--stall S] [--host PATH] [--posctl PATH] [--keep]"};

Options parse(int argc, char** argv) {
  Options o;
  // Read before the flags, so that --seconds wins over the environment. An unset or empty variable
  // leaves the default of 60.
  if (const char* s = std::getenv("POS_LOAD_SECONDS"); s && *s) o.seconds = kUsage.number("POS_LOAD_SECONDS", s, 1);
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--keep") {
      o.keep = true;
      continue;
    }
    if (i + 1 >= argc) kUsage.fail("missing value for " + a);
    // Moves past the value as well, so the loop's next round starts at the following flag. --keep
    // has no value and is therefore handled before this point.
    const char* v = argv[++i];
    if (a == "--clients") o.clients = static_cast<int>(kUsage.number("--clients", v, 1));
    else if (a == "--seconds") o.seconds = kUsage.number("--seconds", v, 0.5);
    else if (a == "--posctl-seconds") o.posctl_seconds = kUsage.number("--posctl-seconds", v, 0.5);
    else if (a == "--products") o.products = static_cast<int>(kUsage.number("--products", v, 100));
    else if (a == "--sales") o.sales = static_cast<int>(kUsage.number("--sales", v, 2 * kOpenShiftSales));
    else if (a == "--timeout") o.timeout = kUsage.number("--timeout", v, 0.1);
    else if (a == "--stall") o.stall = kUsage.number("--stall", v, 0.5);
    else if (a == "--host") o.host = v;
    else if (a == "--posctl") o.posctl = v;
    else kUsage.fail("unknown flag " + a);
  }
  return o;
}

double since_ms(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// ---------------------------------------------------------------------------------------------
// The shop

struct Item {
  int64_t product_id, variant_id;
  std::string name;
  double price;
};

// The till as it stood after seeding. It is not changed during the run, so the threads read it
// without a lock, and check_db measures against it afterwards.
struct Shop {
  std::vector<Item> items;         // what the clients sell
  std::vector<std::string> terms;  // what they search for
  int64_t customers = 0;
  int64_t shift_id = 0;
  std::string shift_pid, shift_opened_at;
  int64_t orders = 0;  // before the run
  // Rows with ids above these are what the run added.
  int64_t last_order_id = 0, last_movement_id = 0;
};

struct Db {
  sqlite3* db = nullptr;
  explicit Db(const fs::path& file, int flags) {
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK)
      throw std::runtime_error("open " + file.string() + ": " + sqlite3_errmsg(db));
    // A statement that meets another connection's lock retries for up to 5 seconds before it fails
    // as busy.
    sqlite3_busy_timeout(db, 5000);
  }
  ~Db() { sqlite3_close(db); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  // Every row of one statement, each column as text ("" for NULL).
  std::vector<std::vector<std::string>> rows(const std::string& sql, const std::vector<std::string>& params = {}) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(sql + ": " + sqlite3_errmsg(db));
    // SQLite numbers parameters from 1, so params[0] fills ?1. SQLITE_TRANSIENT makes SQLite take
    // its own copy of the text.
    for (size_t i = 0; i < params.size(); ++i)
      sqlite3_bind_text(st, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::vector<std::string>> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const unsigned char* t = sqlite3_column_text(st, c);
        row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
      }
      out.push_back(std::move(row));
    }
    // Copied before the statement is finalized, because the message belongs to the connection and
    // a later call may overwrite it.
    std::string msg = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw std::runtime_error(sql + ": " + msg);
    return out;
  }
  // The first column of the first row. An empty text stands both for no row and for NULL, so the
  // callers that turn the answer into a number ask for COUNT or wrap MAX in COALESCE.
  std::string one(const std::string& sql, const std::vector<std::string>& params = {}) {
    auto r = rows(sql, params);
    return r.empty() || r[0].empty() ? "" : r[0][0];
  }
};

Shop seed(const fs::path& data_dir, const Options& o) {
  fs::create_directories(data_dir);
  {
    // Till and lock live in this block, the lock released first, so that the seeding connection is
    // done with before the database is opened again for reading and before other processes use it.
    pos::bench::Till till(data_dir);
    pos::bench::seed_history(till, o.sales - kOpenShiftSales);
    auto g = till.db().lock();
    pos::bench::fill_catalog(g.conn(), {.products = o.products, .movements = o.products, .id_base = kCatalogIdBase});
  }
  Shop shop;
  // The item query below keeps active products whose id is above 1000 and divisible by 37, so 1036
  // is the lowest id that can qualify. The clients thus sell a spread-out part of the catalog, and
  // a product with several variants gives several items.
  Db db(data_dir / "pos.db", SQLITE_OPEN_READONLY);
  // What a cashier adds to a basket: a variant of an active product, at the price the pages
  // show, in whole forints as the till sells (the catalog's fixture has prices of half a forint).
  for (auto& r : db.rows("SELECT p.id, v.id, p.name || ' - ' || v.name, "
                         "ROUND(CASE WHEN v.price > 0 THEN v.price ELSE p.price END) FROM products p "
                         "JOIN product_variants v ON v.product_id = p.id WHERE p.is_active = 1 AND p.id > " +
                         std::to_string(kCatalogIdBase) + " AND p.id % 37 = 0 ORDER BY p.id, v.id"))
    shop.items.push_back({std::stoll(r[0]), std::stoll(r[1]), r[2], std::stod(r[3])});
  shop.customers = std::stoll(db.one("SELECT COUNT(*) FROM customers"));
  auto shift = db.rows("SELECT id, pid, opened_at FROM cash_register_shifts WHERE status = 'open'");
  // The checks compare each sale's shift and the summary's figures with this one shift, so none or
  // several would leave them without a meaning.
  if (shift.size() != 1) throw std::runtime_error("the seeded till has no single open shift");
  shop.shift_id = std::stoll(shift[0][0]);
  shop.shift_pid = shift[0][1];
  shop.shift_opened_at = shift[0][2];
  shop.orders = std::stoll(db.one("SELECT COUNT(*) FROM orders"));
  shop.last_order_id = std::stoll(db.one("SELECT COALESCE(MAX(id), 0) FROM orders"));
  shop.last_movement_id = std::stoll(db.one("SELECT COALESCE(MAX(id), 0) FROM stock_movements"));
  // What cashiers type into the search box: a word of the name, a code read off the box, a scan.
  for (const char* w : {"tok", "Töltő", "kábel", "fólia", "szíj", "Hangszóró", "Fekete"}) shop.terms.push_back(w);
  // A fixed seed gives the same search terms in each run with the same number of products.
  std::mt19937 rng(7);
  for (int k = 0; k < 14; ++k) {
    int i = static_cast<int>(rng() % static_cast<unsigned>(o.products));
    // Even k gives a barcode and odd k a SKU, so 7 of each join the 7 words above.
    shop.terms.push_back(k % 2 ? pos::bench::catalog_sku(i) : pos::bench::catalog_barcode(i));
  }
  return shop;
}

// ---------------------------------------------------------------------------------------------
// A host that stopped answering

// The host's threads, for the report of a host that stopped answering.
void dump_threads(pid_t pid) {
  std::fprintf(stderr, "\n== the host's threads (pid %d)\n", pid);
  std::fflush(stderr);
  try {
    // gdb gets a bare environment with just a PATH, and both its outputs go to standard error,
    // beside the report. With exit status 0 its stacks are enough; otherwise, or when it cannot be
    // started, the code goes on to the shorter listing from /proc.
    pid_t g = start({"gdb", "-p", std::to_string(pid), "-batch", "-nx", "-ex", "set pagination off", "-ex",
                     "thread apply all bt 16"},
                    {"PATH=/usr/bin:/bin"}, 0, 2, 2);
    int st = 0;
    waitpid(g, &st, 0);
    if (WIFEXITED(st) && WEXITSTATUS(st) == 0) return;
  } catch (const std::exception&) {
  }
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    // The first line of one of the thread's files, or an empty text when it cannot be read.
    auto slurp = [&](const char* f) {
      std::ifstream in(task.path() / f);
      std::string s;
      std::getline(in, s);
      return s;
    };
    std::fprintf(stderr, "  thread %s %-16s wchan=%s\n", task.path().filename().c_str(), slurp("comm").c_str(),
                 slurp("wchan").c_str());
  }
}

// ---------------------------------------------------------------------------------------------
// The commands, as the pages send them

enum Op { kSale, kSearch, kOrders, kSummary, kOps };
// Indexed by Op, as are kOpWeights and the tallies, so the order must follow the enum.
const char* const kOpNames[kOps] = {"create_order", "search_products", "get_orders", "get_shift_summary"};
// Of every 20 calls a till makes: searches while a basket fills, the sale, a look at the
// recent orders and the register's figures.
const int kOpWeights[kOps] = {5, 8, 3, 4};

// A basket line as it was sent, kept so that check_db can compare the stored count, quantity and
// sum.
struct Line {
  int64_t product_id, variant_id, quantity;
  double total_price;
};

// What a client asked the till to record. pid and number stay empty until take_answer fills them,
// and a sale enters a Side's list only after that.
struct Sale {
  std::string method;
  double total = 0;
  std::vector<Line> lines;
  std::string pid, number;  // as the core answered
};

struct Call {
  Op op;
  json args;
  Sale sale;  // kSale only
};

// The checkout page's payment: a basket of a few lines, its totals, one payment method.
Call make_sale(const Shop& shop, std::mt19937_64& rng) {
  Call c{kSale, {}, {}};
  // One to four lines. The same item may be drawn twice and then stays two lines, which check_db
  // counts as two as well.
  const int lines = 1 + static_cast<int>(rng() % 4);
  json items = json::array();
  double subtotal = 0;
  for (int i = 0; i < lines; ++i) {
    // Takes a remainder by the number of items, so the shop must have at least one.
    const Item& it = shop.items[rng() % shop.items.size()];
    // Two pieces in about one line of three, otherwise one.
    const int64_t qty = 1 + static_cast<int64_t>(rng() % 3 == 0);
    const double total = it.price * static_cast<double>(qty);
    items.push_back({{"product_id", it.product_id}, {"variant_id", it.variant_id}, {"product_name", it.name},
                     {"quantity", qty}, {"unit_price", it.price}, {"total_price", total}});
    c.sale.lines.push_back({it.product_id, it.variant_id, qty, total});
    subtotal += total;
  }
  static const char* const methods[] = {"cash", "cash", "cash", "card", "card", "szep_card"};
  // The repeated names are the weights: of six draws three are cash, two card and one szep_card.
  c.sale.method = methods[rng() % 6];
  // The pages charge whole forints.
  subtotal = pos::whole_forints(subtotal);
  c.sale.total = subtotal;
  // About four sales in five carry no customer. The others draw an id from 1 up to the customer
  // count, which takes the ids as running without gaps from 1.
  json customer = nullptr;
  if (rng() % 5 == 0 && shop.customers > 0) customer = 1 + static_cast<int64_t>(rng() % shop.customers);
  // Prices include 27% VAT.
  const double tax = std::round(subtotal * 27.0 / 127.0 * 100.0) / 100.0;
  // Subtotal and total are equal because the tax is contained in the price and not added to it: a
  // basket of 1270 carries 270 of tax and still costs 1270.
  c.args = {{"order",
             {{"customer_id", customer}, {"subtotal", subtotal}, {"tax_amount", tax}, {"total", subtotal},
              {"payment_method", c.sale.method}, {"items", items}}}};
  return c;
}

Call make_call(Op op, const Shop& shop, std::mt19937_64& rng) {
  switch (op) {
    case kSale: return make_sale(shop, rng);
    // The empty Sale at the end belongs to calls that record nothing; take_answer leaves it alone
    // for them.
    case kSearch: return {op, {{"query", shop.terms[rng() % shop.terms.size()]}}, {}};
    // The refunds page asks for 50, the daily report for the latest 20.
    case kOrders: return {op, rng() % 2 ? json{{"limit", 50}} : json{{"limit", 20}, {"offset", 0}}, {}};
    default: return {op, {{"shiftPid", nullptr}}, {}};
  }
}

// Draws a number below the sum of the weights and walks through them, taking off each weight
// passed. With 5, 8, 3 and 4 the sum is 20; a draw of 14 is not below 5 and becomes 9, is not
// below 8 and becomes 1, and is below 3, which picks get_orders.
Op pick(std::mt19937_64& rng) {
  int total = 0;
  for (int w : kOpWeights) total += w;
  int r = static_cast<int>(rng() % static_cast<unsigned>(total));
  for (int i = 0; i < kOps; ++i) {
    if (r < kOpWeights[i]) return static_cast<Op>(i);
    r -= kOpWeights[i];
  }
  // Not reached, since the draw is below the sum of the weights; the function still has to return
  // something.
  return kSearch;
}

struct Tally {
  int64_t ok = 0, failed = 0, unanswered = 0;
  // The clients and posctl add a time as soon as an answer is in, so refused calls count here too,
  // while a call without an answer adds none. run_held adds the times of its successful calls
  // alone.
  std::vector<double> ms;  // answered calls
  std::vector<std::string> errors;
  void error(std::string e) {
    // Five texts are enough to show what went wrong, and a long failing run does not pile them up.
    // merge goes through here too, so the limit also holds for the merged tally.
    if (errors.size() < 5) errors.push_back(std::move(e));
  }
  void merge(const Tally& t) {
    ok += t.ok;
    failed += t.failed;
    unanswered += t.unanswered;
    ms.insert(ms.end(), t.ms.begin(), t.ms.end());
    for (auto& e : t.errors) error(e);
  }
};

// The results of one way of calling the till: the host's clients together, posctl after them, or
// posctl beside them.
struct Side {
  Tally tally[kOps];
  std::vector<Sale> sales;  // acknowledged
  double seconds = 0;
};

// One answer text of the channel: {"ok": VALUE} or {"err": TEXT}. Fills `sale` from a recorded order.
bool take_answer(const std::string& text, Op op, Sale& sale, Tally& t) {
  // With exceptions switched off, a text that is not JSON comes back as a discarded value and is
  // counted as an error instead of ending the thread.
  auto a = json::parse(text, nullptr, false);
  if (a.is_discarded() || !a.is_object()) {
    t.error("not an answer: " + text.substr(0, 200));
    return false;
  }
  if (a.contains("err")) {
    t.error(a["err"].is_string() ? a["err"].get<std::string>() : a["err"].dump());
    return false;
  }
  if (!a.contains("ok")) {
    t.error("no value: " + text.substr(0, 200));
    return false;
  }
  if (op == kSale) {
    const json& o = a["ok"];
    // Without pid and order_number the sale could not be found in the database later, so such an
    // answer counts as a failure even though it says ok.
    if (!o.is_object() || !o.contains("pid") || !o["pid"].is_string() || !o.contains("order_number")) {
      t.error("create_order answered without an order: " + text.substr(0, 200));
      return false;
    }
    sale.pid = o["pid"].get<std::string>();
    sale.number = o["order_number"].get<std::string>();
  }
  return true;
}

// Shared by the client threads and the watchdog in run_clients. The members are atomic because
// they are read and written without a lock.
struct Progress {
  std::atomic<int64_t> answered{0};
  std::atomic<int> out{0};
  std::atomic<int64_t> last_answer_ns{0};
  std::atomic<bool> stop{false};
  void answer() {
    answered.fetch_add(1);
    // Holds the steady clock's own ticks, and the watchdog turns them back with Clock::duration,
    // so the two places must use the same clock.
    last_answer_ns.store(Clock::now().time_since_epoch().count());
  }
};

// One till page: its first load gives it the token, then every command is a POST of
// {"cmd", "args"} with the token in its header, from the page's own origin.
void client(int k, const Host& host, const Shop& shop, const Options& o, Clock::time_point end, Progress& pr,
            Side& side, std::mutex& mu) {
  // Collected without a lock and merged once at the end, so that the clients do not wait for each
  // other while they are being timed.
  Side mine;
  httplib::Client cli("127.0.0.1", host.port);
  cli.set_keep_alive(true);
  // As a browser does; without it every request waits out a delayed ACK.
  cli.set_tcp_nodelay(true);
  const auto sec = static_cast<time_t>(o.timeout);
  // The fraction of the time-out in microseconds: 2.5 s becomes 2 s and 500000 µs.
  const auto usec = static_cast<time_t>((o.timeout - static_cast<double>(sec)) * 1e6);
  cli.set_connection_timeout(sec, usec);
  cli.set_read_timeout(sec, usec);
  cli.set_write_timeout(sec, usec);
  const auto first = cli.Get(("/?token=" + host.token).c_str());
  const bool loaded = first && first->status == 200;
  // A seed per client gives each its own sequence of calls, and the same one again in the next
  // run.
  std::mt19937_64 rng(0x5eed + static_cast<uint64_t>(k));
  if (!loaded) {
    // Counted under the summary command for want of a row of its own. The loop below is then
    // skipped, and the failed count makes the whole run fail.
    mine.tally[kSummary].failed++;
    mine.tally[kSummary].error("the page's first load failed");
  }
  const httplib::Headers headers{{"X-Dorvo-Token", host.token}, {"Origin", host.origin}};
  // A call begun before the end may finish after it; run_clients measures the real length for that
  // reason.
  while (loaded && Clock::now() < end && !pr.stop.load()) {
    Call c = make_call(pick(rng), shop, rng);
    Tally& t = mine.tally[c.op];
    const std::string body = json{{"cmd", kOpNames[c.op]}, {"args", c.args}}.dump();
    const auto t0 = Clock::now();
    // Raised before the request and lowered after it, answered or not, so that the watchdog can
    // tell a silent host from clients that have nothing out.
    pr.out.fetch_add(1);
    auto res = cli.Post(kInvokePath, headers, body, "application/json");
    pr.out.fetch_sub(1);
    const double ms = since_ms(t0);
    if (!res) {
      // The host may have stored a sale and lost just the answer, so this is counted apart from a
      // refusal. check_db allows for such sales in the number of orders.
      t.unanswered++;
      t.error("no answer after " + std::to_string(static_cast<int>(ms)) + " ms: " + httplib::to_string(res.error()));
      continue;
    }
    // A response of whatever status shows that the host is alive, so it is noted before the answer
    // is judged.
    pr.answer();
    t.ms.push_back(ms);
    if (res->status != 200) {
      t.failed++;
      t.error("HTTP " + std::to_string(res->status) + ": " + res->body.substr(0, 200));
      continue;
    }
    if (!take_answer(res->body, c.op, c.sale, t)) {
      t.failed++;
      continue;
    }
    t.ok++;
    // Kept with the pid and number that take_answer has just put in.
    if (c.op == kSale) mine.sales.push_back(std::move(c.sale));
  }
  std::lock_guard lk(mu);
  for (int i = 0; i < kOps; ++i) side.tally[i].merge(mine.tally[i]);
  side.sales.insert(side.sales.end(), mine.sales.begin(), mine.sales.end());
}

// The machine's own one-minute load, sampled about once a second, to show how busy it was during
// the measurement. A first of -1 means that no sample has been taken, and least starts high so
// that the first sample replaces it.
struct LoadAverage {
  double first = -1, last = 0, least = 1e9, most = 0, sum = 0;
  int n = 0;
  void sample() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    if (!(in >> one)) return;
    if (first < 0) first = one;
    last = one;
    least = std::min(least, one);
    most = std::max(most, one);
    sum += one;
    ++n;
  }
};

struct HostRun {
  bool stalled = false;
  bool died = false;
};

HostRun run_clients(const Host& host, const Shop& shop, const Options& o, Side& side, LoadAverage& load) {
  Progress pr;
  // Starts the silence at now. Left at zero, the first request sent would look like a host that
  // had been quiet since the clock's origin.
  pr.last_answer_ns.store(Clock::now().time_since_epoch().count());
  std::mutex mu;
  const auto t0 = Clock::now();
  const auto end = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
  std::vector<std::thread> threads;
  // Counts the clients that have returned. The watchdog loop runs on this count, since joining a
  // thread would block it.
  std::atomic<int> done{0};
  for (int k = 0; k < o.clients; ++k)
    threads.emplace_back([&, k] {
      client(k, host, shop, o, end, pr, side, mu);
      done.fetch_add(1);
    });
  HostRun run;
  auto next_sample = Clock::now();
  // The watchdog: answers must keep coming while requests are out.
  while (done.load() < o.clients) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (Clock::now() >= next_sample) {
      load.sample();
      next_sample += std::chrono::seconds(1);
    }
    // Once the verdict is in, the loop goes on just to sample the load until the clients have
    // returned.
    if (run.stalled || run.died) continue;
    // An exit is looked for before silence, so that a host that has gone is reported as died and
    // not as stuck.
    if (reaped(host.pid)) {
      run.died = true;
      pr.stop.store(true);
      continue;
    }
    const auto quiet = Clock::now().time_since_epoch() - Clock::duration(pr.last_answer_ns.load());
    // Both conditions are needed, since without a request out, silence is normal. With the default
    // of 10 s, a request waiting while the last answer is 10.1 s old counts as a stall.
    if (pr.out.load() > 0 && quiet > std::chrono::duration<double>(o.stall)) {
      run.stalled = true;
      pr.stop.store(true);
      std::fprintf(stderr, "pos_load: no answer for %.0f s with %d requests out: the host is stuck\n", o.stall,
                   pr.out.load());
      // Must come before the kill, as the stacks can be read only while the process exists.
      dump_threads(host.pid);
      // The clients waiting on it end with it.
      kill(host.pid, SIGKILL);
    }
  }
  for (auto& t : threads) t.join();
  // Includes the calls that ran past the planned end, so that calls per second are divided by the
  // time they really took.
  side.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return run;
}

// ---------------------------------------------------------------------------------------------
// posctl, one process per call

struct Posctl {
  // References, not copies: the options, root and environment in run() must outlive this object
  // and the threads that use it.
  const Options& o;
  const fs::path& root;
  const std::vector<std::string>& env;

  // The answer line of one call, or nullopt (with `why`) when the process gave none.
  std::optional<std::string> call(const std::string& request, std::string& why) const {
    const PosctlRun run = run_posctl(o.posctl, root, env, request,
                                     Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(o.timeout)));
    if (!run.ended) {
      why = "no answer within the time-out";
      return std::nullopt;
    }
    // Covers an exit code other than 0 as well as death by a signal. The number reported is
    // waitpid's raw status, not the exit code.
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
      why = "posctl ended with status " + std::to_string(run.status) + " (see posctl.log)";
      return std::nullopt;
    }
    if (run.output.empty()) {
      why = "posctl answered nothing";
      return std::nullopt;
    }
    // The first line alone is the answer. Without a line break, the whole output is taken.
    return run.output.substr(0, run.output.find('\n'));
  }
};

// One call in its own posctl process, counted in `side`.
void posctl_call(const Posctl& p, Call& c, Side& side) {
  Tally& t = side.tally[c.op];
  const auto s0 = Clock::now();
  std::string why;
  auto answer = p.call(json{{"cmd", kOpNames[c.op]}, {"args", c.args}}.dump(), why);
  // Includes starting the process and waiting for its end, which is what a script pays per call.
  const double ms = since_ms(s0);
  if (!answer) {
    // A missing answer is a failure here and not "unanswered", so run() counts failed posctl sales
    // among those that may or may not be stored.
    t.failed++;
    t.error(why);
    return;
  }
  t.ms.push_back(ms);
  if (!take_answer(*answer, c.op, c.sale, t)) {
    t.failed++;
    return;
  }
  t.ok++;
  if (c.op == kSale) side.sales.push_back(std::move(c.sale));
}

// Shares its name with the single-process call in pos::load and is told apart by its parameters.
// It works through the calls one after another, and the last may end past the time given.
void run_posctl(const Posctl& p, const Shop& shop, double seconds, Side& side) {
  std::mt19937_64 rng(0xc0ffee);
  const auto t0 = Clock::now();
  const auto end = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // Each command in turn, so every one gets its share of the time.
  for (int i = 0; Clock::now() < end; ++i) {
    // The remainder walks through the commands in enum order: i of 0 to 3 gives sale, search,
    // orders and summary, and 4 is a sale again. The weights in kOpWeights play no part here.
    Call c = make_call(static_cast<Op>(i % kOps), shop, rng);
    posctl_call(p, c, side);
  }
  side.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
}

// A script recording sales on the running till while its pages sell: one posctl at a time.
void run_beside(const Posctl& p, const Shop& shop, const std::atomic<bool>& stop, Side& side) {
  // A seed other than the one in run_posctl, so that the two do not send the same sequence of
  // baskets.
  std::mt19937_64 rng(0xbe51de);
  const auto t0 = Clock::now();
  while (!stop.load()) {
    Call c = make_sale(shop, rng);
    posctl_call(p, c, side);
    // The pause comes after each call has ended, so the rate falls when calls get slower, and
    // stopping may wait for a call and one pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  side.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
}

// Asked through posctl, so it works while no host runs: run() calls it before the host starts and
// after it has ended. On failure `why` holds the reason.
std::optional<json> shift_summary(const Posctl& p, std::string& why) {
  auto answer = p.call(R"({"cmd":"get_shift_summary","args":{"shiftPid":null}})", why);
  if (!answer) return std::nullopt;
  auto a = json::parse(*answer, nullptr, false);
  if (a.is_discarded() || !a.contains("ok") || !a["ok"].is_object()) {
    why = "get_shift_summary: " + *answer;
    return std::nullopt;
  }
  return a["ok"];
}

// Connections held open beside the clients, as idle browser tabs and stalled clients hold
// them: some send nothing, some send their request head a byte at a time and never finish.
// Meanwhile one more caller makes an ordinary call every 50 ms; its times show whether the
// held connections hold up other callers.
constexpr int kHeldIdle = 24, kHeldSlow = 24;

int open_held(int port, bool slow) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    // The keeper thread takes a negative entry as a connection to open again in its next round.
    return -1;
  }
  if (slow) {
    // Ends inside a header value with no line break, so the request head stays unfinished and each
    // later byte merely lengthens that value.
    const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Pad: ";
    (void)!send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  }
  return fd;
}

void run_held(const Host& host, const Options& o, const std::atomic<bool>& stop, Tally& t) {
  std::vector<int> fds;
  // The position decides the kind: 0 to 23 are idle and 24 to 47 slow. The keeper uses the same
  // rule when it opens one again.
  for (int i = 0; i < kHeldIdle + kHeldSlow; ++i) fds.push_back(open_held(host.port, i >= kHeldIdle));
  std::atomic<bool> probe_done{false};
  std::thread keeper([&] {
    while (!probe_done.load()) {
      for (size_t i = 0; i < fds.size(); ++i) {
        const bool slow = i >= kHeldIdle;
        // Scratch space for a read that does not wait. A result of 0 means that the host closed
        // the connection; -1 usually means that nothing has arrived, and the connection is left as
        // it is. Bytes that did arrive are thrown away.
        char b[256];
        // One the host has dropped (an idle one after its keep-alive time) is opened again.
        if (fds[i] < 0 || recv(fds[i], b, sizeof b, MSG_DONTWAIT) == 0) {
          if (fds[i] >= 0) close(fds[i]);
          fds[i] = open_held(host.port, slow);
        } else if (slow) {
          (void)!send(fds[i], "a", 1, MSG_NOSIGNAL);
        }
      }
      // A slow connection thus receives about three bytes a second.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  });
  httplib::Client cli("127.0.0.1", host.port);
  cli.set_keep_alive(true);
  cli.set_tcp_nodelay(true);
  const auto sec = static_cast<time_t>(o.timeout);
  cli.set_connection_timeout(sec, 0);
  cli.set_read_timeout(sec, 0);
  const httplib::Headers headers{{"X-Dorvo-Token", host.token}, {"Origin", host.origin}};
  const std::string body = R"({"cmd":"get_setting","args":{"key":"tax_rate"}})";
  while (!stop.load()) {
    const auto t0 = Clock::now();
    auto res = cli.Post(kInvokePath, headers, body, "application/json");
    const double ms = since_ms(t0);
    if (!res) {
      t.unanswered++;
      t.error("no answer after " + std::to_string(static_cast<int>(ms)) + " ms: " + httplib::to_string(res.error()));
    } else if (res->status != 200 || res->body.rfind(R"({"ok":)", 0) != 0) {
      t.failed++;
      t.error("HTTP " + std::to_string(res->status) + ": " + res->body.substr(0, 200));
    } else {
      t.ok++;
      t.ms.push_back(ms);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The order matters: the keeper must be told to stop and be joined before the descriptors are
  // closed, or it could use or replace one while the loop below closes them.
  probe_done.store(true);
  keeper.join();
  for (int fd : fds)
    if (fd >= 0) close(fd);
}

// ---------------------------------------------------------------------------------------------
// The table and the checks

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size())));
  return v[std::min(v.size() - 1, rank > 0 ? rank - 1 : 0)];
}

void print_table(const Options& o, const Side& host, const Side& ctl, const Side& beside, const LoadAverage& load) {
  std::printf("\nLoad run: %d clients of the loopback host for %.1f s, then posctl (one process per call) for %.1f s\n",
              o.clients, host.seconds, ctl.seconds);
  std::printf("%-18s | %8s %9s %9s %9s %7s %10s | %7s %9s %9s %7s\n", "command", "calls", "req/s", "p50 ms", "p99 ms",
              "failed", "unanswered", "calls", "p50 ms", "p99 ms", "failed");
  for (int i = 0; i < kOps; ++i) {
    const Tally& h = host.tally[i];
    const Tally& c = ctl.tally[i];
    // Calls shows what was attempted, while req/s divides just the successful ones by the measured
    // time.
    const int64_t hn = h.ok + h.failed + h.unanswered;
    std::printf("%-18s | %8lld %9.1f %9.2f %9.2f %7lld %10lld | %7lld %9.1f %9.1f %7lld\n", kOpNames[i],
                static_cast<long long>(hn), static_cast<double>(h.ok) / host.seconds, percentile(h.ms, 0.5),
                percentile(h.ms, 0.99), static_cast<long long>(h.failed), static_cast<long long>(h.unanswered),
                static_cast<long long>(c.ok + c.failed), percentile(c.ms, 0.5), percentile(c.ms, 0.99),
                static_cast<long long>(c.failed));
  }
  // run_beside makes sales and nothing else, so this one tally holds its whole result.
  const Tally& b = beside.tally[kSale];
  std::printf("posctl create_order beside the clients, one at a time (a script on the running till): %lld calls, "
              "p50 %.1f ms, p99 %.1f ms, %lld failed\n",
              static_cast<long long>(b.ok + b.failed), percentile(b.ms, 0.5), percentile(b.ms, 0.99),
              static_cast<long long>(b.failed));
  // Without a sample there is no mean to divide for, so the line is left out.
  if (load.n > 0)
    std::printf("1-minute load average during the host run (%u cores, shared): start %.2f, end %.2f, min %.2f, "
                "mean %.2f, max %.2f\n",
                std::thread::hardware_concurrency(), load.first, load.last, load.least, load.sum / load.n,
                load.most);
  for (int i = 0; i < kOps; ++i) {
    for (const auto& e : host.tally[i].errors) std::printf("  host   %s: %s\n", kOpNames[i], e.c_str());
    for (const auto& e : ctl.tally[i].errors) std::printf("  posctl %s: %s\n", kOpNames[i], e.c_str());
  }
  for (const auto& e : b.errors) std::printf("  posctl beside create_order: %s\n", e.c_str());
}

// Amounts are compared within half a hundredth, because sums of doubles may differ in their last
// digits. A comparison with NAN is false, so a missing figure counts as different.
bool near(double a, double b) { return std::fabs(a - b) < 0.005; }

// What must hold in pos.db after the run; answers the problems found.
std::vector<std::string> check_db(const fs::path& file, const Shop& shop, const std::vector<Sale>& sales,
                                  int64_t unanswered_sales, const json& before, const json& after) {
  std::vector<std::string> bad;
  Db db(file, SQLITE_OPEN_READONLY);
  // SQLite answers a sound file with the single row "ok"; otherwise the first problem it found is
  // reported.
  if (auto r = db.one("PRAGMA integrity_check"); r != "ok") bad.push_back("integrity_check: " + r);
  if (auto n = db.one("SELECT COUNT(*) FROM orders o WHERE NOT EXISTS (SELECT 1 FROM order_items i WHERE i.order_id = o.id)");
      n != "0")
    bad.push_back(n + " orders without lines");
  if (auto n = db.one("SELECT COUNT(*) FROM orders WHERE COALESCE(payment_method, '') = '' OR total IS NULL"); n != "0")
    bad.push_back(n + " orders without a payment");
  const int64_t now = std::stoll(db.one("SELECT COUNT(*) FROM orders"));
  const int64_t added = now - shop.orders;
  const auto acked = static_cast<int64_t>(sales.size());
  // The number of new orders must lie in a range: with 100 acknowledged sales and 2 of unknown
  // fate, 100 to 102 are accepted. Fewer means that a sale was lost, more that one was stored
  // without being accounted for.
  if (added < acked || added > acked + unanswered_sales)
    bad.push_back(std::to_string(added) + " orders added for " + std::to_string(acked) + " acknowledged sales");
  // What the run added, read once: the orders, their lines, outbox items and stock movements.
  const std::string since = std::to_string(shop.last_order_id);
  // Orders are keyed by the pid the till answered with, lines and outbox items by the order's
  // numeric id, which is known once the order has been found. One pass per table spares several
  // queries for each sale.
  std::map<std::string, std::vector<std::string>> orders, lines;
  std::map<std::string, std::string> outbox, movements;
  for (auto& r : db.rows("SELECT pid, id, order_number, total, payment_method, shift_id FROM orders WHERE id > " + since))
    orders[r[0]] = r;
  for (auto& r : db.rows("SELECT order_id, COUNT(*), SUM(total_price), SUM(quantity) FROM order_items WHERE order_id > " +
                         since + " GROUP BY order_id"))
    lines[r[0]] = r;
  for (auto& r : db.rows("SELECT entity_id, COUNT(*) FROM sync_queue WHERE entity_type = 'order' AND entity_id > " +
                         since + " GROUP BY entity_id"))
    outbox[r[0]] = r[1];
  // Movements are found through their reason text, which must equal "Rendelés " followed by the
  // order number.
  for (auto& r : db.rows("SELECT reason, COUNT(*) FROM stock_movements WHERE id > " + std::to_string(shop.last_movement_id) +
                         " GROUP BY reason"))
    movements[r[0]] = r[1];
  double acked_total = 0;
  for (const Sale& s : sales) {
    // Added before the lookup, so that a sale missing from orders still counts towards what the
    // shift should have grown by.
    acked_total += s.total;
    auto o = orders.find(s.pid);
    if (o == orders.end()) {
      bad.push_back("sale " + s.number + " (" + s.pid + ") is not in orders");
      continue;
    }
    const auto& row = o->second;
    const std::string& id = row[1];
    // The columns are in the order of the query above: 2 is the number, 3 the total, 4 the method
    // and 5 the shift.
    if (row[2] != s.number || !near(std::stod(row[3]), s.total) || row[4] != s.method ||
        row[5] != std::to_string(shop.shift_id))
      bad.push_back("sale " + s.number + " is stored as " + row[2] + ", " + row[3] + ", " + row[4] + ", shift " + row[5]);
    int64_t qty = 0;
    double lines_total = 0;
    for (const Line& x : s.lines) {
      qty += x.quantity;
      lines_total += x.total_price;
    }
    auto l = lines.find(id);
    // A sale of two lines with quantities 1 and 2 must have a count of 2 and a quantity of 3, and
    // its line totals must add up to what was sent.
    if (l == lines.end() || std::stoll(l->second[1]) != static_cast<int64_t>(s.lines.size()) ||
        !near(std::stod(l->second[2]), lines_total) || std::stoll(l->second[3]) != qty)
      bad.push_back("sale " + s.number + " does not have the " + std::to_string(s.lines.size()) + " lines it was sold with");
    // Looking up a missing key in the map adds an empty text, which is reported as 0.
    if (outbox[id] != "1") bad.push_back("sale " + s.number + " has " + (outbox[id].empty() ? "0" : outbox[id]) + " outbox items");
    if (const std::string& n = movements["Rendelés " + s.number]; n != std::to_string(s.lines.size()))
      bad.push_back("sale " + s.number + " has " + (n.empty() ? "0" : n) + " stock movements");
    // That many problems have already failed the run, and more would only lengthen the report.
    if (bad.size() > 20) break;
  }
  // The open shift's figures are its orders' sums: by shift, or by time for orders no shift claimed.
  std::map<std::string, double> by_method;
  double all = 0;
  // Takes in the seeded orders of the shift as well as the new ones, because the summary covers
  // the shift from its opening. Cancelled orders are left out.
  for (auto& r : db.rows("SELECT payment_method, SUM(total) FROM orders WHERE (shift_id = ?1 OR created_at >= ?2) "
                         "AND status != 'cancelled' GROUP BY payment_method",
                         {std::to_string(shop.shift_id), shop.shift_opened_at})) {
    by_method[r[0]] = std::stod(r[1]);
    all += std::stod(r[1]);
  }
  // A figure that is absent or not a number becomes NAN, which near() then refuses, so it is
  // reported and not skipped.
  auto figure = [&](const char* key) { return after.contains(key) && after[key].is_number() ? after[key].get<double>() : NAN; };
  // The methods szep_card and szep are added together into one figure of the summary.
  const std::pair<const char*, double> expected[] = {
      {"cash_sales_sum", by_method["cash"]},
      {"card_sales_sum", by_method["card"]},
      {"szep_sales_sum", by_method["szep_card"] + by_method["szep"]},
      {"total_sales_sum", all},
  };
  for (const auto& [key, want] : expected)
    if (!near(figure(key), want))
      bad.push_back(std::string("shift summary ") + key + " is " + std::to_string(figure(key)) + ", its orders sum to " +
                    std::to_string(want));
  // Compares the growth over the run, which ties the summary to the clients' own records and not
  // just to the database. With a sale of unknown fate the growth may rightly be larger, so the
  // comparison is then left out.
  const double grew = figure("total_sales_sum") - before.value("total_sales_sum", NAN);
  if (unanswered_sales == 0 && !near(grew, acked_total))
    bad.push_back("the shift's sales grew by " + std::to_string(grew) + " for acknowledged sales of " +
                  std::to_string(acked_total));
  return bad;
}

int run(const Options& o) {
  // mkdtemp writes the chosen name over the X characters, so this must be an array that can be
  // changed.
  char tmpl[] = "/tmp/pos-load-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  const fs::path root = tmpl;
  // Must lie under the "data" folder that child_env names as XDG_DATA_HOME, as the host and posctl
  // are told of no other place for the seeded database.
  const fs::path data_dir = root / "data" / pos::kAppId;
  for (const char* d : {"config", "state", "home"}) fs::create_directories(root / d);

  auto t0 = Clock::now();
  std::printf("== seeding %d products and %d sales with an open shift in %s\n", o.products, o.sales, root.c_str());
  std::fflush(stdout);
  const Shop shop = seed(data_dir, o);
  std::printf("   seeded in %.1f s\n", since_ms(t0) / 1000);

  const auto env = child_env(root);
  const Posctl posctl{o, root, env};
  std::string why;
  // The baseline for the growth check, so it has to be taken before the first sale of the run.
  auto before = shift_summary(posctl, why);
  if (!before) throw std::runtime_error("shift summary before the run: " + why);

  Host host = start_host(o.host, root, env);
  std::printf("== %d clients of the loopback host (port %d) for %.1f s\n", o.clients, host.port, o.seconds);
  std::fflush(stdout);
  Side on_host, on_posctl, beside;
  LoadAverage load;
  std::atomic<bool> beside_stop{false};
  Tally held;
  // Writes to `beside` alone, as the next thread does to `held`. Both are read after the joins
  // below, so they need no lock.
  std::thread script([&] { run_beside(posctl, shop, beside_stop, beside); });
  std::thread holder([&] { run_held(host, o, beside_stop, held); });
  const double rss_start = resident_mb(host.pid);
  double rss_peak = rss_start;
  std::thread rss_sampler([&] {
    while (!beside_stop.load()) {
      // A host that is gone reads as -1, which leaves the peak as it was.
      rss_peak = std::max(rss_peak, resident_mb(host.pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const HostRun hr = run_clients(host, shop, o, on_host, load);
  // One flag ends the three helper threads. They are joined before their results are read and
  // before posctl is measured by itself.
  beside_stop.store(true);
  script.join();
  holder.join();
  rss_sampler.join();
  const double rss_after = resident_mb(host.pid);

  // A script beside the running till, one process per call.
  if (!hr.stalled && !hr.died) {
    // A posctl run of its own length if one was given, otherwise the clients' length.
    const double secs = o.posctl_seconds.value_or(o.seconds);
    std::printf("== posctl, one process per call, for %.1f s\n", secs);
    std::fflush(stdout);
    run_posctl(posctl, shop, secs, on_posctl);
  }

  // The host has sat idle while posctl ran.
  const double rss_later = resident_mb(host.pid);
  if (!reaped(host.pid)) {
    kill(host.pid, SIGTERM);
    waitpid(host.pid, nullptr, 0);
  }
  // Comes after the host has ended: the thread reads until the host's output closes, and joining
  // it earlier would block.
  host.drain.join();

  print_table(o, on_host, on_posctl, beside, load);
  std::printf("get_setting beside the clients with %d idle and %d slow connections held open: %lld calls, "
              "p50 %.2f ms, p99 %.2f ms, max %.2f ms, %lld failed, %lld unanswered\n",
              kHeldIdle, kHeldSlow, static_cast<long long>(held.ok + held.failed + held.unanswered),
              percentile(held.ms, 0.5), percentile(held.ms, 0.99), percentile(held.ms, 1.0),
              static_cast<long long>(held.failed), static_cast<long long>(held.unanswered));
  for (const auto& e : held.errors) std::printf("  held-connections get_setting: %s\n", e.c_str());
  std::printf("host resident memory: %.0f MB at start, peak %.0f MB during the clients, %.0f MB as they end, "
              "%.0f MB after the posctl run\n",
              rss_start, rss_peak, rss_after, rss_later);

  bool ok = !hr.stalled && !hr.died;
  if (hr.died) std::printf("FAIL: the host exited during the run (see %s/host.log)\n", root.c_str());
  if (hr.stalled) std::printf("FAIL: the host stopped answering\n");
  // Sales whose fate the run does not know: they may be stored or not.
  if (held.failed || held.unanswered) {
    if (ok) std::printf("FAIL: calls beside the held connections failed or went unanswered\n");
    ok = false;
  }
  // Failures of the host's clients are not added, because there an answer came back. A posctl call
  // can fail after its sale was stored, for example when it runs into the time-out.
  const int64_t unanswered_sales =
      on_host.tally[kSale].unanswered + on_posctl.tally[kSale].failed + beside.tally[kSale].failed;
  for (int i = 0; i < kOps; ++i) {
    for (const Side* s : {&on_host, &on_posctl, &beside}) {
      if (s->tally[i].failed || s->tally[i].unanswered) {
        // Printed for the first problem only; the table above already shows the counts for each
        // command.
        if (ok) std::printf("FAIL: requests failed or went unanswered\n");
        ok = false;
      }
    }
  }
  // Runs even after a stall or a crash, since the state of the database is then of most interest.
  auto after = shift_summary(posctl, why);
  std::vector<Sale> sales = on_host.sales;
  sales.insert(sales.end(), on_posctl.sales.begin(), on_posctl.sales.end());
  sales.insert(sales.end(), beside.sales.begin(), beside.sales.end());
  std::vector<std::string> bad;
  if (!after) bad.push_back("shift summary after the run: " + why);
  else bad = check_db(data_dir / "pos.db", shop, sales, unanswered_sales, *before, *after);
  if (bad.empty()) {
    std::printf("pos.db after the run: integrity ok; %zu acknowledged sales whole (lines, outbox item, stock "
                "movements); the open shift's summary equals its orders' sums\n",
                sales.size());
  } else {
    ok = false;
    std::printf("FAIL: pos.db after the run:\n");
    for (const auto& b : bad) std::printf("  %s\n", b.c_str());
  }
  // A failed run keeps its database and logs for a closer look, with or without --keep.
  if (ok && !o.keep) {
    // Takes the error instead of an exception, so that a folder that cannot be removed does not
    // turn a good run into a failed one.
    std::error_code ec;
    fs::remove_all(root, ec);
  } else {
    std::printf("the run's data directory and logs stay in %s\n", root.c_str());
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  // Writing a request to a posctl that has already exited then fails with an error, where the
  // signal would end the whole run.
  signal(SIGPIPE, SIG_IGN);
  try {
    return run(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pos_load: %s\n", e.what());
    return 1;
  }
}

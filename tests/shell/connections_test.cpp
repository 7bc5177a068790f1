// The poller's wait for request bodies, on a server of its own with short times: a request
// reaches its handler only once its body has come, however it is framed, and a body that does
// not come in its time is cut.
#include <sys/socket.h>

#include <thread>

#include <gtest/gtest.h>

#include "shell/connections.hpp"
#include "support/raw_connection.hpp"

namespace pos::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Answer {
  int status = 0;
  std::string body;
  // Lets the tests compare whole lists of answers in one EXPECT_EQ; the stream operator below
  // makes a mismatch readable.
  bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Answer& a) { return os << a.status << " '" << a.body << "'"; }

// Everything the server sends until it closes, read as a series of answers.
std::vector<Answer> answers_until_closed(RawConnection& conn) {
  // Reading ends when the server closes, but also on an error or a receive timeout. A request
  // without "Connection: close" would therefore hold a test here until its timeout.
  std::string in;
  char buf[4096];
  for (ssize_t n; (n = ::recv(conn.fd(), buf, sizeof buf, 0)) > 0;) in.append(buf, static_cast<size_t>(n));
  static const std::regex length_re(R"(\r\n[Cc]ontent-[Ll]ength: *(\d+))");
  std::vector<Answer> out;
  for (size_t at = 0; at < in.size();) {
    const size_t end = in.find("\r\n\r\n", at);
    // "HTTP/1.1 200" is 12 characters, with the status at positions 9 to 11. A shorter head has no
    // full status to read, so parsing stops there.
    if (end == std::string::npos || end - at < 12) break;
    const std::string head = in.substr(at, end - at);
    std::smatch m;
    // An answer without a length header is taken to have an empty body, and the next answer is
    // looked for right after its blank line.
    const size_t length = std::regex_search(head, m, length_re) ? std::stoul(m[1]) : 0;
    out.push_back({std::stoi(head.substr(9, 3)), in.substr(end + 4, length)});
    at = end + 4 + length;
  }
  return out;
}

class Bodies : public ::testing::Test {
 protected:
  // Static, so it can be called to build server_ before the fixture is fully constructed.
  static shell::ConnectionLimits limits() {
    shell::ConnectionLimits l;
    l.body_time = 600ms;
    l.body_rate = 1000;  // bytes a second: a body of 3,000 bytes has 3 s more
    // Must stay above the largest body sent in these tests, 3,501 bytes, so that the size of a
    // single body is not what gets it refused.
    l.max_body = 4000;
    l.max_gathered = 10'000;
    return l;
  }
  void SetUp() override {
    server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.body, "text/plain");
    });
    // The system picks a free port, so test runs side by side do not collide.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    // listen_after_bind blocks until the server stops, so it needs its own thread. SetUp then
    // waits until the server is running before a test connects.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(5ms);
  }
  void TearDown() override {
    // Stopping makes the listening call return. The join has to come after it, and destroying a
    // thread that was not joined would end the process.
    server_.stop();
    thread_.join();
  }

  // Builds the head alone, with its closing blank line. Header lines passed in must each end in
  // \r\n, and the caller appends the body.
  static std::string post(const std::string& headers) { return "POST /echo HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n"; }

  shell::ParkingServer server_{limits()};
  int port_ = 0;
  std::thread thread_;
};

TEST_F(Bodies, ARequestIsAnsweredOnceItsBodyHasComeHoweverItIsFramed) {
  // Goes on the last request of a connection, so that the server closes and reading ends. In the
  // cases with two requests the first leaves it out, because the connection must stay open for the
  // second.
  const std::string last = "Connection: close\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // sent 50 ms apart
    bool end_sending;                 // then the client closes its sending side
    std::vector<Answer> want;
  } cases[] = {
      {"a length, the body in pieces", {post("Content-Length: 5\r\n" + last), "ab", "cde"}, false, {{200, "abcde"}}},
      {"chunks in pieces",
       {post("Transfer-Encoding: chunked\r\n" + last), "3\r\nabc\r\n", "2\r\nde\r\n0", "\r\n\r\n"}, false,
       {{200, "abcde"}}},
      {"two requests in one piece",
       {post("Content-Length: 2\r\n") + "ab" + post("Content-Length: 3\r\n" + last) + "cde"}, false,
       {{200, "ab"}, {200, "cde"}}},
      {"the second request's body still to come",
       {post("Content-Length: 2\r\n") + "ab" + post("Content-Length: 3\r\n" + last) + "c", "de"}, false,
       {{200, "ab"}, {200, "cde"}}},
      {"no length: the body ends with the client's sending", {post(last), "abc"}, true, {{200, "abc"}}},
  };
  for (const auto& c : cases) {
    RawConnection conn(port_);
    conn.set_receive_timeout(5s);
    for (const auto& p : c.pieces) {
      ASSERT_TRUE(conn.send_all(p)) << c.name;
      // The pause keeps the pieces from arriving as one, so the server has to wait with part of a
      // request in hand.
      std::this_thread::sleep_for(50ms);
    }
    // Closes one direction only: the server sees the end of the body and can still send its
    // answer.
    if (c.end_sending) ::shutdown(conn.fd(), SHUT_WR);
    EXPECT_EQ(answers_until_closed(conn), c.want) << c.name;
  }
}

TEST_F(Bodies, AClientThatAsksToContinueIsToldSoBeforeItSendsItsBody) {
  RawConnection conn(port_);
  conn.set_receive_timeout(3s);
  ASSERT_TRUE(conn.send_all(post("Content-Length: 3\r\nExpect: 100-continue\r\nConnection: close\r\n")));
  char buf[64];
  // The body is held back here. A server that waited for it in silence would let this time out
  // after 3 s, and n would be -1.
  const ssize_t n = ::recv(conn.fd(), buf, sizeof buf, 0);
  ASSERT_GT(n, 0) << "no word before the body";
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)).rfind("HTTP/1.1 100 Continue\r\n\r\n", 0), 0u);
  ASSERT_TRUE(conn.send_all("abc"));
  const auto answers = answers_until_closed(conn);
  // Calling back() on an empty list is undefined, so the test has to stop here if nothing came.
  ASSERT_FALSE(answers.empty());
  EXPECT_EQ(answers.back(), (Answer{200, "abc"}));
}

TEST_F(Bodies, ABodyIsCutAtItsDeadlineWhichGrowsWithItsSize) {
  struct Case {
    const char* name;
    std::string head;
    // What is sent at each moment after the head, in ms.
    std::vector<std::pair<int, std::string>> sends;
    bool answered;
  };
  std::vector<std::pair<int, std::string>> drip;
  // One byte each 200 ms: the 10 bytes would be complete at 1.8 s, but the deadline is near 600 +
  // 10 ms. If each byte renewed the wait, the body would get through.
  for (int t = 0; t < 3000; t += 200) drip.emplace_back(t, "x");
  std::vector<std::pair<int, std::string>> steady;
  // Pieces at 0, 1 and 2 s complete the 3,000 bytes at 2 s, inside the 3.6 s allowed.
  for (int t = 0; t < 3000; t += 1000) steady.emplace_back(t, std::string(1000, 'y'));
  const Case cases[] = {
      {"a small body dripping", post("Content-Length: 10\r\nConnection: close\r\n"), drip, false},
      {"chunked data dripping", post("Transfer-Encoding: chunked\r\nConnection: close\r\n") + "a\r\n", drip, false},
      // Past the first 600 ms, but within the 3 s its size adds.
      {"a large body in steady pieces", post("Content-Length: 3000\r\nConnection: close\r\n"), steady, true},
  };
  for (const auto& c : cases) {
    RawConnection conn(port_);
    conn.set_receive_timeout(10s);
    std::atomic<bool> stop{false};
    const auto t0 = Clock::now();
    ASSERT_TRUE(conn.send_all(c.head)) << c.name;
    // Sends from a thread of its own so that the test is already reading when the server cuts the
    // connection. Times count from t0, so delays do not add up.
    std::thread sender([&] {
      for (const auto& [at, bytes] : c.sends) {
        std::this_thread::sleep_until(t0 + std::chrono::milliseconds(at));
        if (stop || !conn.send_all(bytes)) return;
      }
    });
    const auto answers = answers_until_closed(conn);
    const auto took = Clock::now() - t0;
    // Set before the join so that the sender gives up its remaining pieces. The join must happen
    // in this pass, because the thread uses conn, stop and c by reference.
    stop = true;
    sender.join();
    if (c.answered) {
      EXPECT_EQ(answers, (std::vector<Answer>{{200, std::string(3000, 'y')}})) << c.name;
    } else {
      EXPECT_EQ(answers, std::vector<Answer>{}) << c.name << ": cut without an answer";
      EXPECT_GE(took, 550ms) << c.name << ": cut before its time";
      EXPECT_LT(took, 2500ms) << c.name << ": the dripping kept it";
    }
  }
}

TEST_F(Bodies, BodiesWaitedForTogetherKeepToTheirBudget) {
  // Three bodies of 3,500 bytes would hold more than the 10,000 that may wait: the third is refused.
  const std::string part(3500, 'z');
  std::vector<std::unique_ptr<RawConnection>> conns;
  for (int i = 0; i < 3; ++i) {
    conns.push_back(std::make_unique<RawConnection>(port_));
    conns.back()->set_receive_timeout(5s);
    // Sends one byte less than announced, so each body stays waiting and keeps its place in the
    // budget.
    ASSERT_TRUE(conns.back()->send_all(post("Content-Length: 3501\r\nConnection: close\r\n") + part));
    // Lets the server take in each connection before the next, so that the third is the one over
    // the limit: 7,000 bytes fit, 10,500 do not.
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(answers_until_closed(*conns[2]), (std::vector<Answer>{{503, ""}}));
  for (int i = 0; i < 2; ++i) {
    // The missing byte completes the first two, which shows that refusing the third did not
    // disturb the bodies already waiting.
    ASSERT_TRUE(conns[i]->send_all("!"));
    EXPECT_EQ(answers_until_closed(*conns[i]), (std::vector<Answer>{{200, part + "!"}})) << i;
  }
}

}  // namespace
}  // namespace pos::test

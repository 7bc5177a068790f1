#include "support/fake_backend.hpp"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace pos::test {

FakeResponse FakeResponse::json(int status, const nlohmann::json& body) {
  FakeResponse r;
  r.status = status;
  r.body = body.dump();
  return r;
}

FakeResponse FakeResponse::text(int status, std::string body, std::string content_type) {
  FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  return r;
}

FakeResponse FakeResponse::cut() const {
  FakeResponse r = *this;
  r.cut_body = true;
  return r;
}

FakeResponse FakeResponse::hang() {
  FakeResponse r;
  r.no_answer = true;
  return r;
}

namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

FakeResponse answer_from_json(const nlohmann::json& j) {
  FakeResponse r;
  r.status = j.value("status", 200);
  if (j.contains("json")) {
    r.body = j.at("json").dump();
  } else {
    r.body = j.value("body", std::string());
    r.content_type = "text/plain";
  }
  if (j.contains("content_type")) r.content_type = j.at("content_type").get<std::string>();
  if (j.contains("headers")) {
    for (const auto& [name, value] : j.at("headers").items()) {
      r.headers.emplace_back(name, value.get<std::string>());
    }
  }
  r.delay = std::chrono::milliseconds(j.value("delay_ms", 0));
  r.no_answer = j.value("no_answer", false);
  r.wait_for_release = j.value("wait_for_release", false);
  r.cut_body = j.value("cut_body", false);
  return r;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) return v;
  }
  return std::nullopt;
}

nlohmann::json RecordedRequest::to_json() const {
  nlohmann::json h = nlohmann::json::array();
  for (const auto& [k, v] : headers) h.push_back({k, v});
  return {{"method", method}, {"target", target}, {"path", path}, {"headers", h}, {"body", body}};
}

struct FakeBackend::Impl {
  using Key = std::pair<std::string, std::string>;
  using Queue = std::deque<FakeResponse>;

  httplib::Server server;
  std::thread thread;
  int port = 0;

  std::mutex mu;
  std::condition_variable cv;
  std::map<Key, Queue> exact;
  std::map<Key, Queue> prefix;
  FakeResponse fallback = FakeResponse::json(404, {{"error", "Not Found"}});
  std::vector<RecordedRequest> requests;
  bool control = false;
  bool released = false;
  bool stopping = false;
  bool stopped = false;
  std::chrono::milliseconds hold_limit{std::chrono::seconds(60)};

  static FakeResponse take(Queue& q) {
    FakeResponse r = q.front();
    if (q.size() > 1) q.pop_front();
    return r;
  }

  // nullopt: nothing scripted for this request.
  std::optional<FakeResponse> next_answer(const std::string& method, const std::string& target,
                                          const std::string& path) {
    if (auto it = exact.find({method, target}); it != exact.end()) return take(it->second);
    if (auto it = exact.find({method, path}); it != exact.end()) return take(it->second);
    Queue* best = nullptr;
    size_t best_len = 0;
    for (auto& [key, q] : prefix) {
      if (key.first == method && path.rfind(key.second, 0) == 0 &&
          (!best || key.second.size() > best_len)) {
        best = &q;
        best_len = key.second.size();
      }
    }
    if (best) return take(*best);
    return std::nullopt;
  }

  void handle_control(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mu);
    if (req.path == "/__fake/requests" && req.method == "GET") {
      nlohmann::json all = nlohmann::json::array();
      for (const auto& r : requests) all.push_back(r.to_json());
      res.set_content(all.dump(), "application/json");
    } else if (req.path == "/__fake/requests" && req.method == "DELETE") {
      requests.clear();
      res.status = 204;
    } else if (req.path == "/__fake/script" && req.method == "POST") {
      lock.unlock();
      auto script = nlohmann::json::parse(req.body, nullptr, false);
      try {
        if (script.is_discarded()) throw std::runtime_error("script is not JSON");
        owner->load_script(script);
        res.status = 204;
      } catch (const std::exception& e) {
        res.status = 400;
        res.set_content(e.what(), "text/plain");
      }
    } else if (req.path == "/__fake/release" && req.method == "POST") {
      released = true;
      cv.notify_all();
      res.status = 204;
    } else {
      res.status = 404;
    }
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    // Pages calling from their own origin need these.
    res.set_header("Access-Control-Allow-Origin", "*");
    if (control && req.path.rfind("/__fake/", 0) == 0) {
      handle_control(req, res);
      return;
    }

    std::unique_lock lock(mu);
    RecordedRequest rec{req.method, req.target, req.path, {}, req.body};
    for (const auto& [k, v] : req.headers) {
      // httplib adds these itself; they were not sent.
      if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT")
        continue;
      rec.headers.emplace_back(k, v);
    }
    requests.push_back(std::move(rec));
    cv.notify_all();

    std::optional<FakeResponse> scripted = next_answer(req.method, req.target, req.path);
    if (!scripted && req.method == "OPTIONS") {
      res.status = 204;
      res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
      res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
      return;
    }
    FakeResponse answer = scripted ? *scripted : fallback;

    if (answer.delay.count() > 0) {
      cv.wait_for(lock, answer.delay, [&] { return stopping; });
    }
    if (answer.no_answer) {
      cv.wait_for(lock, hold_limit, [&] { return stopping; });
      // Whoever asked has given up by now; this text is only seen by a client without a limit.
      res.status = 504;
      res.set_content("held without answer", "text/plain");
      return;
    }
    if (answer.wait_for_release) {
      cv.wait(lock, [&] { return stopping || released; });
    }
    res.status = answer.status;
    for (const auto& [k, v] : answer.headers) res.set_header(k, v);
    if (answer.cut_body) {
      std::string half = answer.body.substr(0, answer.body.size() / 2);
      res.set_content_provider(answer.body.size() + 1, answer.content_type,
                               [half](size_t, size_t, httplib::DataSink& sink) {
                                 if (!half.empty()) sink.write(half.data(), half.size());
                                 return false;  // aborts: the connection closes short of the length
                               });
      return;
    }
    res.set_content(answer.body, answer.content_type);
  }

  FakeBackend* owner = nullptr;
};

FakeBackend::FakeBackend(int port) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.owner = this;
  // Held requests each keep a worker thread.
  m.server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  m.server.set_keep_alive_timeout(1);
  httplib::Server::Handler h = [&m](const httplib::Request& req, httplib::Response& res) {
    m.handle(req, res);
  };
  m.server.Get(".*", h);
  m.server.Post(".*", h);
  m.server.Put(".*", h);
  m.server.Patch(".*", h);
  m.server.Delete(".*", h);
  m.server.Options(".*", h);

  if (port == 0) {
    m.port = m.server.bind_to_any_port("127.0.0.1");
    if (m.port <= 0) throw std::runtime_error("fake backend: no free loopback port");
  } else {
    if (!m.server.bind_to_port("127.0.0.1", port))
      throw std::runtime_error("fake backend: cannot bind 127.0.0.1:" + std::to_string(port));
    m.port = port;
  }
  m.thread = std::thread([&m] { m.server.listen_after_bind(); });
  // stop() is a no-op until the loop runs, so wait for it.
  while (!m.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeBackend::~FakeBackend() { stop(); }

int FakeBackend::port() const { return impl_->port; }

std::string FakeBackend::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void FakeBackend::on(std::string method, std::string path, FakeResponse answer) {
  on(std::move(method), std::move(path), std::vector<FakeResponse>{std::move(answer)});
}

void FakeBackend::on(std::string method, std::string path, std::vector<FakeResponse> answers) {
  if (answers.empty()) throw std::invalid_argument("fake backend: a route needs an answer");
  std::lock_guard lock(impl_->mu);
  impl_->exact[{std::move(method), std::move(path)}] = Impl::Queue(answers.begin(), answers.end());
}

void FakeBackend::on_prefix(std::string method, std::string prefix, FakeResponse answer) {
  on_prefix(std::move(method), std::move(prefix), std::vector<FakeResponse>{std::move(answer)});
}

void FakeBackend::on_prefix(std::string method, std::string prefix,
                            std::vector<FakeResponse> answers) {
  if (answers.empty()) throw std::invalid_argument("fake backend: a route needs an answer");
  std::lock_guard lock(impl_->mu);
  impl_->prefix[{std::move(method), std::move(prefix)}] = Impl::Queue(answers.begin(), answers.end());
}

void FakeBackend::set_default(FakeResponse answer) {
  std::lock_guard lock(impl_->mu);
  impl_->fallback = std::move(answer);
}

void FakeBackend::load_script(const nlohmann::json& script) {
  if (!script.is_object()) throw std::invalid_argument("fake backend: script must be an object");
  if (script.contains("default")) set_default(answer_from_json(script.at("default")));
  for (const auto& route : script.value("routes", nlohmann::json::array())) {
    std::vector<FakeResponse> answers;
    if (route.contains("answers")) {
      for (const auto& a : route.at("answers")) answers.push_back(answer_from_json(a));
    } else {
      answers.push_back(answer_from_json(route.value("answer", nlohmann::json::object())));
    }
    std::string method = route.at("method").get<std::string>();
    if (route.contains("prefix")) {
      on_prefix(method, route.at("prefix").get<std::string>(), std::move(answers));
    } else {
      on(method, route.at("path").get<std::string>(), std::move(answers));
    }
  }
}

void FakeBackend::release() {
  std::lock_guard lock(impl_->mu);
  impl_->released = true;
  impl_->cv.notify_all();
}

std::vector<RecordedRequest> FakeBackend::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests;
}

std::vector<RecordedRequest> FakeBackend::requests_to(std::string_view method,
                                                      std::string_view path) const {
  std::lock_guard lock(impl_->mu);
  std::vector<RecordedRequest> out;
  for (const auto& r : impl_->requests) {
    if (r.method == method && (r.path == path || r.target == path)) out.push_back(r);
  }
  return out;
}

void FakeBackend::clear_requests() {
  std::lock_guard lock(impl_->mu);
  impl_->requests.clear();
}

bool FakeBackend::wait_for_requests(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mu);
  return impl_->cv.wait_for(lock, limit, [&] { return impl_->requests.size() >= count; });
}

void FakeBackend::enable_control_routes() {
  std::lock_guard lock(impl_->mu);
  impl_->control = true;
}

void FakeBackend::set_hold_limit(std::chrono::milliseconds limit) {
  std::lock_guard lock(impl_->mu);
  impl_->hold_limit = limit;
}

void FakeBackend::stop() {
  {
    std::lock_guard lock(impl_->mu);
    if (impl_->stopped) return;
    impl_->stopped = true;
    impl_->stopping = true;
    impl_->cv.notify_all();
  }
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace pos::test

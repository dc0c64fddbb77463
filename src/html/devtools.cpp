/*
 * Sends numbered messages down the browser's pipe and matches what comes back to the callers
 * waiting for it. Callers write from their own threads, while one reader thread splits the input
 * at NUL bytes and files answers by id and events by session. mu_ guards that shared state and
 * write_mu_ the writing; changed_ wakes the waiters whenever something arrives or the browser is
 * marked dead.
 */
#include "html/devtools.h"

#include <utility>

namespace corvane::html {

DevTools::DevTools(std::unique_ptr<platform::PipedProcess> browser)
    : browser_(std::move(browser)), reader_([this] { ReadLoop(); }) {}

DevTools::~DevTools() { Close(std::chrono::milliseconds(2000)); }

// The first call does the work; later ones, the destructor's included, return at once because
// stopping_ is set.
void DevTools::Close(std::chrono::milliseconds grace) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) return;
    stopping_ = true;
  }
  if (Alive()) {
    // The answer does not matter: closing our end and the kill follow anyway.
    std::lock_guard<std::mutex> lock(write_mu_);
    (void)browser_->Write(R"({"id":0,"method":"Browser.close"})" + std::string(1, '\0'));
  }
  browser_->Stop(grace);
  if (reader_.joinable()) reader_.join();
  // Wakes callers still waiting; an earlier reason for the browser's end is kept.
  MarkDead("el navegador se cerró");
}

long DevTools::BrowserId() const { return browser_->Id(); }

bool DevTools::Alive() {
  std::lock_guard<std::mutex> lock(mu_);
  return dead_.empty();
}

void DevTools::MarkDead(const std::string& why) {
  std::lock_guard<std::mutex> lock(mu_);
  if (dead_.empty()) dead_ = why;
  changed_.notify_all();
}

void DevTools::ReadLoop() {
  std::string pending;
  while (true) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stopping_ || !dead_.empty()) break;
    }
    // Reading in turns of 200 ms brings the loop back to check stopping_, so that Close can join
    // the thread.
    Result<std::string> got = browser_->Read(std::chrono::milliseconds(200));
    if (!got.ok()) {
      MarkDead(got.error().message);
      break;
    }
    pending += got.value();
    // A read may end in the middle of a message. With {"id":1} and its NUL followed by {"id, the
    // NUL is at 8, Deliver gets the first 8 bytes, start becomes 9 and the erase leaves {"id for
    // the next read.
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\0', start)) != std::string::npos; start = end + 1) {
      Deliver(std::string_view(pending).substr(start, end - start));
    }
    pending.erase(0, start);
    // Whole messages are already gone from pending, so this measures an unfinished one.
    if (pending.size() > kMaxDevToolsMessage) {
      MarkDead("mensaje del navegador demasiado grande");
      break;
    }
  }
}

void DevTools::Deliver(std::string_view message) {
  Result<Json> parsed = ParseJson(message);
  if (!parsed.ok() || !parsed->is_object()) {
    MarkDead("mensaje ilegible del navegador");
    return;
  }
  Json& m = parsed.value();
  std::lock_guard<std::mutex> lock(mu_);
  if (auto id = m.find("id"); id != m.end() && id->is_number_integer()) {
    // Answers nobody waits for any more (a caller that gave up) are dropped.
    const std::int64_t n = id->get<std::int64_t>();
    if (waiting_.count(n) != 0) answers_[n] = std::move(m);
  } else if (auto method = m.find("method"); method != m.end() && method->is_string()) {
    auto session = m.find("sessionId");
    const std::string sid = session != m.end() && session->is_string() ? session->get<std::string>() : "";
    // Events of sessions nobody watches are dropped, so they do not pile up.
    if (auto watched = events_.find(sid); watched != events_.end()) {
      watched->second.insert(method->get<std::string>());
    }
  }
  changed_.notify_all();
}

Result<std::int64_t> DevTools::Send(const std::string& method, Json params, const std::string& session_id,
                                    bool waited) {
  std::int64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!dead_.empty()) return MakeError(dead_);
    id = ++next_id_;
    // The id must be registered before the write: the answer can arrive before Write returns, and
    // Deliver drops answers to ids it does not find here.
    if (waited) waiting_.insert(id);
  }
  Json m = Json::object();
  m["id"] = id;
  m["method"] = method;
  m["params"] = std::move(params);
  if (!session_id.empty()) m["sessionId"] = session_id;
  std::string text = DumpCompact(m);
  text.push_back('\0');
  Status sent;
  {
    // A lock of its own keeps messages from mixing in the pipe, and leaves mu_ free for the reader
    // during a slow write.
    std::lock_guard<std::mutex> lock(write_mu_);
    sent = browser_->Write(text);
  }
  if (!sent.ok()) {
    std::lock_guard<std::mutex> lock(mu_);
    waiting_.erase(id);
    return sent.error();
  }
  return id;
}

Status DevTools::Post(const std::string& method, Json params, const std::string& session_id) {
  Result<std::int64_t> sent = Send(method, std::move(params), session_id, false);
  if (!sent.ok()) return sent.error();
  return Status::Ok();
}

Result<Json> DevTools::Call(const std::string& method, Json params, const std::string& session_id,
                            SteadyTime deadline) {
  Result<std::int64_t> sent = Start(method, std::move(params), session_id);
  if (!sent.ok()) return sent.error();
  return Await(sent.value(), method, deadline);
}

Result<std::int64_t> DevTools::Start(const std::string& method, Json params, const std::string& session_id) {
  return Send(method, std::move(params), session_id, true);
}

Result<Json> DevTools::Await(std::int64_t id, const std::string& method, SteadyTime deadline) {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait_until(lock, deadline, [&] { return answers_.count(id) != 0 || !dead_.empty(); });
  // From here on a late answer is dropped instead of being stored for nobody.
  waiting_.erase(id);
  auto it = answers_.find(id);
  // The answer is looked up before dead_, so one that arrived just before the browser went is
  // still returned.
  if (it == answers_.end()) {
    if (!dead_.empty()) return MakeError(dead_);
    return MakeError(method + ": el navegador no respondió a tiempo");
  }
  Json answer = std::move(it->second);
  answers_.erase(it);
  if (auto err = answer.find("error"); err != answer.end()) {
    const Json* text_ = err->is_object() && err->contains("message") ? &(*err)["message"] : nullptr;
    return MakeError(
        method + ": " +
        (text_ != nullptr && text_->is_string() ? text_->get<std::string>() : DumpCompact(*err)));
  }
  if (auto result = answer.find("result"); result != answer.end()) return std::move(*result);
  // An answer with neither error nor result counts as a success with an empty object.
  return Json::object();
}

void DevTools::Forget(std::int64_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  // Both are needed, as the answer may be still to come or already stored.
  waiting_.erase(id);
  answers_.erase(id);
}

void DevTools::Watch(const std::string& session_id) {
  std::lock_guard<std::mutex> lock(mu_);
  // Creates an empty set for a new session; watching again keeps the events already seen.
  events_[session_id];
}

void DevTools::Unwatch(const std::string& session_id) {
  std::lock_guard<std::mutex> lock(mu_);
  events_.erase(session_id);
}

// A seen event is not used up, so a second wait for the same name returns at once until Unwatch.
// For a session that is not watched, nothing is recorded and the wait runs to the deadline or the
// browser's end.
Status DevTools::WaitEvent(const std::string& session_id, const std::string& method, SteadyTime deadline) {
  std::unique_lock<std::mutex> lock(mu_);
  auto seen = [&] {
    auto it = events_.find(session_id);
    return it != events_.end() && it->second.count(method) != 0;
  };
  changed_.wait_until(lock, deadline, [&] { return seen() || !dead_.empty(); });
  if (seen()) return Status::Ok();
  if (!dead_.empty()) return MakeError(dead_);
  return MakeError(method + ": el navegador no respondió a tiempo");
}

}  // namespace corvane::html

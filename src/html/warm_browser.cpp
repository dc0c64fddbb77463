#include "html/warm_browser.h"

#include <filesystem>
#include <utility>

#include "html/page.h"
#include "platform/nonce.h"
#include "util/base64.h"

namespace corvane::html {

struct BrowserRun {
  BrowserRun(std::unique_ptr<platform::PipedProcess> process, std::string profile_dir)
      : tools(std::move(process)), profile(std::move(profile_dir)) {}
  ~BrowserRun() {
    tools.Close(std::chrono::milliseconds(2000));
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::u8path(profile), ec);
  }
  DevTools tools;
  std::string profile;
};

namespace {

using std::chrono::milliseconds;

// How long a job waits for a browser that stopped answering to prove it lives.
constexpr milliseconds kProbeTime{2000};
// How long disposing of a job's context may take.
constexpr milliseconds kDisposeTime{5000};

SteadyTime Now() { return std::chrono::steady_clock::now(); }

// The steps of one screenshot in a browser context of its own.
class Job {
 public:
  Job(DevTools& tools, SteadyTime deadline) : tools_(tools), deadline_(deadline) {}
  ~Job() {
    if (!session_.empty()) tools_.Unwatch(session_);
  }

  // Nothing of this job stays behind: cookies, storage and cache go with its context.
  void Dispose() {
    if (context_.empty()) return;
    (void)tools_.Call("Target.disposeBrowserContext", {{"browserContextId", context_}}, "",
                      Now() + kDisposeTime);
  }

  Result<std::string> Run(const std::string& url, std::int64_t width_dots) {
    Result<Json> context = Call("Target.createBrowserContext", Json::object(), "");
    if (!context.ok()) return context.error();
    context_ = context->value("browserContextId", "");
    Result<Json> target =
        Call("Target.createTarget", {{"url", "about:blank"}, {"browserContextId", context_}}, "");
    if (!target.ok()) return target.error();
    Result<Json> attached =
        Call("Target.attachToTarget", {{"targetId", target->value("targetId", "")}, {"flatten", true}}, "");
    if (!attached.ok()) return attached.error();
    session_ = attached->value("sessionId", "");
    tools_.Watch(session_);

    // The window of a one-shot run: width_dots × the screenshot's height, one
    // pixel a dot.
    Json metrics = {
        {"width", width_dots}, {"height", kWindowHeight}, {"deviceScaleFactor", 1}, {"mobile", false}};
    if (Result<Json> r = Call("Emulation.setDeviceMetricsOverride", std::move(metrics), session_); !r.ok()) {
      return r.error();
    }
    // Virtual time stands still until the page has been committed, then the page
    // gets 3000 ms of it, paused while its resources are being fetched.
    if (Result<Json> r = Call("Emulation.setVirtualTimePolicy", {{"policy", "pause"}}, session_); !r.ok()) {
      return r.error();
    }
    Result<Json> nav = Call("Page.navigate", {{"url", url}}, session_);
    if (!nav.ok()) return nav.error();
    if (nav->contains("errorText")) return MakeError("Page.navigate: " + nav->value("errorText", ""));
    Json budget = {{"policy", "pauseIfNetworkFetchesPending"}, {"budget", 3000}};
    if (Result<Json> r = Call("Emulation.setVirtualTimePolicy", std::move(budget), session_); !r.ok()) {
      return r.error();
    }
    if (Status s = tools_.WaitEvent(session_, "Emulation.virtualTimeBudgetExpired", deadline_); !s.ok()) {
      return s.error();
    }
    Result<Json> shot = Call("Page.captureScreenshot", {{"format", "png"}}, session_);
    if (!shot.ok()) return shot.error();
    Result<std::string> png = Base64Decode(shot->value("data", ""));
    if (!png.ok()) return Wrap("Page.captureScreenshot: ", png.error());
    return png;
  }

 private:
  Result<Json> Call(const std::string& method, Json params, const std::string& session) {
    return tools_.Call(method, std::move(params), session, deadline_);
  }

  DevTools& tools_;
  const SteadyTime deadline_;
  std::string context_;
  std::string session_;
};

}  // namespace

WarmBrowser::WarmBrowser(platform::ProcessRunner& processes, std::string tmp_dir, milliseconds idle)
    : processes_(processes),
      tmp_dir_(std::move(tmp_dir)),
      idle_(idle),
      idle_closer_([this] { CloseWhenIdle(); }) {}

WarmBrowser::~WarmBrowser() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  changed_.notify_all();
  idle_closer_.join();
  std::shared_ptr<BrowserRun> last;
  std::lock_guard<std::mutex> lock(mu_);
  last = std::move(current_);
}

long WarmBrowser::BrowserId() {
  std::lock_guard<std::mutex> lock(mu_);
  return current_ && current_->tools.Alive() ? current_->tools.BrowserId() : 0;
}

Result<std::shared_ptr<BrowserRun>> WarmBrowser::Acquire(const std::string& browser) {
  std::shared_ptr<BrowserRun> dead;  // closed after the lock is let go
  std::lock_guard<std::mutex> lock(mu_);
  ++active_;
  if (current_ && current_->tools.Alive()) return current_;
  dead = std::move(current_);
  const std::u8string dir =
      (std::filesystem::u8path(tmp_dir_) / (platform::NewNonce().substr(0, 10) + "-profile")).u8string();
  const std::string profile(dir.begin(), dir.end());
  Result<std::unique_ptr<platform::PipedProcess>> started =
      processes_.StartPiped(browser, WarmBrowserArgs(profile, processes_.RunningAsRoot()));
  if (!started.ok()) {
    --active_;
    return started.error();
  }
  current_ = std::make_shared<BrowserRun>(std::move(started).value(), profile);
  return current_;
}

void WarmBrowser::Release(const std::shared_ptr<BrowserRun>& used, bool browser_failed) {
  std::shared_ptr<BrowserRun> dropped;
  {
    std::lock_guard<std::mutex> lock(mu_);
    --active_;
    last_used_ = Now();
    if (browser_failed && current_ == used) dropped = std::move(current_);
  }
  changed_.notify_all();
}

void WarmBrowser::CloseWhenIdle() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stopping_) {
    if (current_ && active_ == 0 && Now() >= last_used_ + idle_) {
      std::shared_ptr<BrowserRun> idle = std::move(current_);
      lock.unlock();
      idle.reset();
      lock.lock();
      continue;
    }
    if (current_ && active_ == 0) {
      changed_.wait_until(lock, last_used_ + idle_);
    } else {
      changed_.wait(lock);
    }
  }
}

WarmShot WarmBrowser::Screenshot(const std::string& browser, const std::string& url, std::int64_t width_dots,
                                 SteadyTime deadline) {
  Result<std::shared_ptr<BrowserRun>> run = Acquire(browser);
  if (!run.ok()) return WarmShot{run.error(), WarmFailure::kBrowser};
  DevTools& tools = run.value()->tools;
  WarmShot shot;
  Job job(tools, deadline);
  shot.png = job.Run(url, width_dots);
  if (!shot.png.ok()) {
    // A browser that still answers failed because of the page; one that does
    // not is dead or hung and is replaced, contexts and all.
    const bool answers =
        tools.Alive() && tools.Call("Browser.getVersion", Json::object(), "", Now() + kProbeTime).ok();
    shot.failure = answers ? WarmFailure::kPage : WarmFailure::kBrowser;
  }
  if (shot.failure != WarmFailure::kBrowser) job.Dispose();
  Release(run.value(), shot.failure == WarmFailure::kBrowser);
  return shot;
}

}  // namespace corvane::html

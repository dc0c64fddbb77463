#include "html/warm_browser.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

#include "html/page.h"
#include "html/painted_extent.h"
#include "platform/nonce.h"
#include "util/base64.h"

namespace corvane::html {

namespace {

// A page in a browser context of its own, sized for a width; it has shown
// nothing yet.
struct Tab {
  std::string context;
  std::string session;
  std::int64_t width = 0;
};

}  // namespace

struct BrowserRun {
  BrowserRun(platform::Env& env, std::unique_ptr<platform::PipedProcess> process, std::string profile_dir)
      : env(env), tools(std::move(process)), profile(std::move(profile_dir)) {}
  ~BrowserRun() {
    tools.Close(std::chrono::milliseconds(2000));
    env.RemoveTree(profile);
  }
  platform::Env& env;
  DevTools tools;
  std::string profile;
  std::deque<Tab> spares;  // opened ahead of time, oldest first; under the WarmBrowser's lock
};

namespace {

using std::chrono::milliseconds;

// How long a job waits for a browser that stopped answering to prove it lives.
constexpr milliseconds kProbeTime{2000};
// How long opening a page ahead of time may take.
constexpr milliseconds kSpareTime{10000};

SteadyTime Now() { return std::chrono::steady_clock::now(); }

// Nothing of a tab stays behind: cookies, storage and cache go with its
// context. Nobody waits for the answer.
void Dispose(DevTools& tools, const Tab& tab) {
  tools.Unwatch(tab.session);
  if (!tab.context.empty())
    (void)tools.Post("Target.disposeBrowserContext", {{"browserContextId", tab.context}}, "");
}

// The window of a one-shot run: width_dots × the screenshot's height, one
// pixel a dot.
Status SetWindow(DevTools& tools, const Tab& tab, SteadyTime deadline) {
  Json metrics = {
      {"width", tab.width}, {"height", kWindowHeight}, {"deviceScaleFactor", 1}, {"mobile", false}};
  Result<Json> r =
      tools.Call("Emulation.setDeviceMetricsOverride", std::move(metrics), tab.session, deadline);
  if (!r.ok()) return r.error();
  return Status::Ok();
}

// A blank page in a new context, its window set, its virtual time standing
// still until a page is committed.
Result<Tab> OpenTab(DevTools& tools, std::int64_t width, SteadyTime deadline) {
  Tab tab;
  tab.width = width;
  Result<Json> context = tools.Call("Target.createBrowserContext", Json::object(), "", deadline);
  if (!context.ok()) return context.error();
  tab.context = context->value("browserContextId", "");
  auto fail = [&](const Error& e) -> Result<Tab> {
    Dispose(tools, tab);
    return e;
  };
  Result<Json> target = tools.Call("Target.createTarget",
                                   {{"url", "about:blank"}, {"browserContextId", tab.context}}, "", deadline);
  if (!target.ok()) return fail(target.error());
  Result<Json> attached =
      tools.Call("Target.attachToTarget", {{"targetId", target->value("targetId", "")}, {"flatten", true}},
                 "", deadline);
  if (!attached.ok()) return fail(attached.error());
  tab.session = attached->value("sessionId", "");
  tools.Watch(tab.session);
  if (Status s = SetWindow(tools, tab, deadline); !s.ok()) return fail(s.error());
  Result<Json> paused =
      tools.Call("Emulation.setVirtualTimePolicy", {{"policy", "pause"}}, tab.session, deadline);
  if (!paused.ok()) return fail(paused.error());
  return tab;
}

// A call sent ahead of the step that needs its answer; forgotten when that
// step never comes.
class StartedCall {
 public:
  explicit StartedCall(DevTools& tools) : tools_(tools) {}
  ~StartedCall() {
    if (started_) tools_.Forget(id_);
  }
  StartedCall(const StartedCall&) = delete;
  StartedCall& operator=(const StartedCall&) = delete;

  void Start(const std::string& method, Json params, const std::string& session) {
    Result<std::int64_t> id = tools_.Start(method, std::move(params), session);
    if (!id.ok()) return;
    id_ = id.value();
    started_ = true;
  }
  // Its answer; an error when it was not started or failed.
  Result<Json> Await(const std::string& method, SteadyTime deadline) {
    if (!started_) return MakeError(method + ": no se envió");
    started_ = false;
    return tools_.Await(id_, method, deadline);
  }

 private:
  DevTools& tools_;
  // A flag beside the id rather than an optional: the compiler's flow analysis
  // took the optional's value for unset where it cannot be.
  bool started_ = false;
  std::int64_t id_ = 0;
};

// The steps of one screenshot in a tab. With a format, a screenshot that
// stops below the page is turned into raster bytes by the decode that checks
// its white rows.
class ScreenshotJob {
 public:
  ScreenshotJob(DevTools& tools, platform::ImageDecoder& images, SteadyTime deadline,
                const raster::RasterFormat* format, StepTimes* times)
      : tools_(tools), images_(images), deadline_(deadline), format_(format), times_(times) {}

  Result<std::string> Run(Tab& tab, const std::string& url, std::int64_t width_dots) {
    if (tab.width != width_dots) {
      tab.width = width_dots;
      if (Status s = SetWindow(tools_, tab, deadline_); !s.ok()) return s.error();
    }
    // The page gets 3000 ms of virtual time, paused while its resources are
    // being fetched.
    Result<Json> nav = Call("Page.navigate", {{"url", url}}, tab.session);
    if (!nav.ok()) return nav.error();
    if (nav->contains("errorText")) return MakeError("Page.navigate: " + nav->value("errorText", ""));
    Mark("content set");
    // The world the painted rows are found in is made while the page's time
    // runs: it is there once the budget is spent.
    StartedCall world(tools_);
    if (const std::string frame = nav->value("frameId", ""); !frame.empty()) {
      world.Start("Page.createIsolatedWorld", {{"frameId", frame}}, tab.session);
    }
    Json budget = {{"policy", "pauseIfNetworkFetchesPending"}, {"budget", 3000}};
    if (Result<Json> r = Call("Emulation.setVirtualTimePolicy", std::move(budget), tab.session); !r.ok()) {
      return r.error();
    }
    if (Status s = tools_.WaitEvent(tab.session, "Emulation.virtualTimeBudgetExpired", deadline_); !s.ok()) {
      return s.error();
    }
    Mark("load");
    const int rows = PaintedRows(tab, world);
    Mark("painted rows");
    if (rows < kWindowHeight) {
      // The rows left out must be white, as the margin under the page is.
      Result<std::string> top = Capture(tab, rows);
      Mark("screenshot");
      if (!top.ok()) return top;
      WhiteBottom bottom = CheckWhiteBottom(images_, top.value(), format_);
      Mark("raster");
      if (bottom.rows >= kWhiteMargin) {
        raster_bytes_ = std::move(bottom.raster_bytes);
        return top;
      }
    }
    Result<std::string> whole = Capture(tab, kWindowHeight);
    Mark("screenshot");
    return whole;
  }

  // After Run: the raster bytes of its screenshot, when they were made.
  std::optional<std::string> TakeRasterBytes() { return std::move(raster_bytes_); }

 private:
  Result<Json> Call(const std::string& method, Json params, const std::string& session) {
    return tools_.Call(method, std::move(params), session, deadline_);
  }

  void Mark(const char* step) {
    if (times_ != nullptr) times_->Mark(step);
  }

  // How many rows from the top hold everything the page paints, with a white
  // margin under it; the whole window when that cannot be told. world is the
  // isolated world's creation, started before.
  int PaintedRows(const Tab& tab, StartedCall& world) {
    Result<Json> made = world.Await("Page.createIsolatedWorld", deadline_);
    if (!made.ok() || !made->contains("executionContextId")) return kWindowHeight;
    Json script = Json::object();
    script["expression"] = std::string(kPaintedBottomScript);
    script["contextId"] = made.value()["executionContextId"];
    script["returnByValue"] = true;
    Result<Json> answer = Call("Runtime.evaluate", std::move(script), tab.session);
    if (!answer.ok() || answer->contains("exceptionDetails")) return kWindowHeight;
    const Json result = answer->value("result", Json::object());
    return RowsToCapture(result.value("value", Json()), kWindowHeight);
  }

  Result<std::string> Capture(const Tab& tab, int rows) {
    // Quick compression: the same pixels, in less of the browser's time.
    Json params = {{"format", "png"}, {"optimizeForSpeed", true}};
    if (rows < kWindowHeight) {
      params["clip"] = {{"x", 0}, {"y", 0}, {"width", tab.width}, {"height", rows}, {"scale", 1}};
    }
    Result<Json> shot = Call("Page.captureScreenshot", std::move(params), tab.session);
    if (!shot.ok()) return shot.error();
    Result<std::string> png = Base64Decode(shot->value("data", ""));
    if (!png.ok()) return Wrap("Page.captureScreenshot: ", png.error());
    return png;
  }

  DevTools& tools_;
  platform::ImageDecoder& images_;
  const SteadyTime deadline_;
  const raster::RasterFormat* const format_;
  StepTimes* const times_;
  std::optional<std::string> raster_bytes_;
};

}  // namespace

bool OpenSpareNow(std::size_t ready, int prints) {
  return ready < kSpareTabs && (prints == 0 || prints > 1 || ready == 0);
}

WarmBrowser::Hold::Hold(WarmBrowser* owner) : owner_(owner) {
  std::lock_guard<std::mutex> lock(owner_->mu_);
  ++owner_->held_;
}

WarmBrowser::Hold::~Hold() {
  if (owner_ == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(owner_->mu_);
    --owner_->held_;
  }
  owner_->changed_.notify_all();
}

WarmBrowser::Hold WarmBrowser::HoldForPrint() { return Hold(this); }

WarmBrowser::WarmBrowser(platform::Env& env, platform::ProcessRunner& processes,
                         const platform::PathRules& rules, std::string tmp_dir, milliseconds idle,
                         platform::ImageDecoder& images)
    : env_(env),
      processes_(processes),
      rules_(rules),
      tmp_dir_(std::move(tmp_dir)),
      idle_(idle),
      images_(images),
      idle_closer_([this] { CloseWhenIdle(); }),
      spare_maker_([this] { MakeSpares(); }) {}

WarmBrowser::~WarmBrowser() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  changed_.notify_all();
  idle_closer_.join();
  spare_maker_.join();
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
  const std::string profile =
      platform::JoinPath(tmp_dir_, platform::NewNonce(env_).substr(0, 10) + "-profile");
  const platform::BrowserCommand command = rules_.KeptBrowser(browser);
  Result<std::unique_ptr<platform::PipedProcess>> started = processes_.StartPiped(
      command.program, WarmBrowserArgs(profile, processes_.RunningAsRoot(), command.args));
  if (!started.ok()) {
    --active_;
    return started.error();
  }
  current_ = std::make_shared<BrowserRun>(env_, std::move(started).value(), profile);
  return current_;
}

void WarmBrowser::Release(const std::shared_ptr<BrowserRun>& used, bool browser_failed) {
  std::shared_ptr<BrowserRun> dropped;
  {
    std::lock_guard<std::mutex> lock(mu_);
    --active_;
    last_used_ = Now();
    spare_wanted_ = true;
    if (browser_failed && current_ == used) dropped = std::move(current_);
  }
  changed_.notify_all();
  // Closed now even if a page is still being opened in it ahead of time: that
  // fails at once instead of waiting on a browser that no longer answers.
  if (dropped) dropped->tools.Close(std::chrono::milliseconds(0));
}

void WarmBrowser::CloseWhenIdle() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stopping_) {
    const bool unused = current_ && active_ == 0 && !making_spare_;
    if (unused && Now() >= last_used_ + idle_) {
      std::shared_ptr<BrowserRun> idle = std::move(current_);
      lock.unlock();
      idle.reset();
      lock.lock();
      continue;
    }
    if (unused) {
      changed_.wait_until(lock, last_used_ + idle_);
    } else {
      changed_.wait(lock);
    }
  }
}

void WarmBrowser::MakeSpares() {
  std::unique_lock<std::mutex> lock(mu_);
  while (true) {
    // A job run without a hold (a preview's screenshot) counts as a print.
    changed_.wait(lock, [this] {
      if (stopping_) return true;
      if (!spare_wanted_ || !current_) return false;
      return OpenSpareNow(current_->spares.size(), std::max(held_, active_));
    });
    if (stopping_) return;
    making_spare_ = true;
    std::shared_ptr<BrowserRun> run = current_;
    const std::int64_t width = last_width_;
    lock.unlock();
    Result<Tab> tab = OpenTab(run->tools, width, Now() + kSpareTime);
    lock.lock();
    making_spare_ = false;
    if (tab.ok() && current_ == run && run->spares.size() < kSpareTabs) {
      run->spares.push_back(std::move(tab).value());
    } else {
      if (tab.ok()) Dispose(run->tools, tab.value());
      spare_wanted_ = false;  // tried again after the next job
    }
    changed_.notify_all();
    lock.unlock();
    run.reset();  // may close a browser dropped meanwhile, outside the lock
    lock.lock();
  }
}

WarmShot WarmBrowser::Screenshot(const std::string& browser, const std::string& url, std::int64_t width_dots,
                                 SteadyTime deadline, const raster::RasterFormat* format, StepTimes* times) {
  Result<std::shared_ptr<BrowserRun>> run = Acquire(browser);
  if (!run.ok()) return WarmShot{run.error(), WarmFailure::kBrowser, std::nullopt};
  DevTools& tools = run.value()->tools;
  std::optional<Tab> spare;
  {
    // A spare being made is nearly ready: opening another would take longer.
    std::unique_lock<std::mutex> lock(mu_);
    std::deque<Tab>& spares = run.value()->spares;
    changed_.wait_until(lock, deadline, [&] { return !making_spare_ || !spares.empty(); });
    if (!spares.empty()) {
      spare = std::move(spares.front());
      spares.pop_front();
    }
    last_width_ = width_dots;
  }
  changed_.notify_all();  // the last page ready may have been taken
  Result<Tab> tab = spare ? Result<Tab>(std::move(*spare)) : OpenTab(tools, width_dots, deadline);
  if (times != nullptr) times->Mark("page taken");
  WarmShot shot;
  if (tab.ok()) {
    ScreenshotJob job(tools, images_, deadline, format, times);
    shot.png = job.Run(tab.value(), url, width_dots);
    shot.raster_bytes = job.TakeRasterBytes();
  } else {
    shot.png = tab.error();
  }
  if (!shot.png.ok()) {
    // A browser that still answers failed because of the page; one that does
    // not is dead or hung and is replaced, contexts and all.
    const bool answers =
        tools.Alive() && tools.Call("Browser.getVersion", Json::object(), "", Now() + kProbeTime).ok();
    shot.failure = answers ? WarmFailure::kPage : WarmFailure::kBrowser;
  }
  if (tab.ok() && shot.failure != WarmFailure::kBrowser) Dispose(tools, tab.value());
  Release(run.value(), shot.failure == WarmFailure::kBrowser);
  return shot;
}

}  // namespace corvane::html

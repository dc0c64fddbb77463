// One headless browser kept running between HTML prints and driven over its
// DevTools pipe, so that a print does not pay the browser's start-up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "html/devtools.h"
#include "html/step_times.h"
#include "platform/env.h"
#include "platform/image_decoder.h"
#include "platform/path_rules.h"
#include "platform/process.h"
#include "raster/raster_format.h"
#include "util/result.h"

namespace corvane::html {

// Why a warm screenshot failed: the browser (dead, hung, unstartable), and a
// one-shot run may still succeed, or the page itself.
enum class WarmFailure { kNone, kBrowser, kPage };

struct WarmShot {
  // The PNG bytes when failure is kNone: the top of the window, whose rows
  // below the picture are all opaque white.
  Result<std::string> png = std::string();
  WarmFailure failure = WarmFailure::kNone;
  // The raster bytes of png in the format asked for, when the decode that
  // checked its white rows made them.
  std::optional<std::string> raster_bytes;
};

// Pages kept open ahead of time: a job that comes while the next one is being
// opened takes the other.
inline constexpr std::size_t kSpareTabs = 2;

// Whether to open a page ahead now, with ready pages open and prints prints
// under way (from their requests to their replies). Opening one takes more
// processor time than a print, and beside a print it slows that print down:
// with a page ready and one print under way, the next page waits for its
// reply. Prints that come together (more than one under way) or right behind
// one another (none left ready) have it opened at once.
bool OpenSpareNow(std::size_t ready, int prints);

// A started browser with its profile folder; the last owner closes the browser
// and removes the folder.
struct BrowserRun;

class WarmBrowser {
 public:
  // rules tell what runs as the browser kept (both must outlive this); tmp_dir
  // holds the browser's profile while it runs. The browser is closed
  // once no job has used it for idle (which must be above zero). images
  // (which must outlive this) checks the screenshots: one stops below what
  // the page paints once the rows left out are seen to be white.
  WarmBrowser(platform::Env& env, platform::ProcessRunner& processes, const platform::PathRules& rules,
              std::string tmp_dir, std::chrono::milliseconds idle, platform::ImageDecoder& images);
  // Closes the browser.
  ~WarmBrowser();
  WarmBrowser(const WarmBrowser&) = delete;
  WarmBrowser& operator=(const WarmBrowser&) = delete;

  // A PNG screenshot of url in a viewport width_dots × kWindowHeight at device
  // scale 1, taken once the page has had 3000 ms of virtual time, in a browser
  // context of its own that is thrown away afterwards. Starts what the rules
  // keep for browser when no browser runs (or the running one died). Gives up at deadline. The context
  // and its page are opened ahead of time, while the browser waits for work,
  // but never serve more than one screenshot. With format, the screenshot's
  // raster bytes in it come along when checking the screenshot decoded it.
  // times, when not null, gets a mark at the end of each step.
  WarmShot Screenshot(const std::string& browser, const std::string& url, std::int64_t width_dots,
                      SteadyTime deadline, const raster::RasterFormat* format = nullptr,
                      StepTimes* times = nullptr);

  // A print under way, from its request to its reply; see OpenSpareNow.
  class Hold {
   public:
    Hold() = default;
    explicit Hold(WarmBrowser* owner);
    ~Hold();
    Hold(Hold&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    Hold& operator=(Hold&&) = delete;

   private:
    WarmBrowser* owner_ = nullptr;
  };
  // Call when a print's request comes; the print ends with the hold.
  Hold HoldForPrint();

  // The running browser's process id, or 0 when none runs.
  long BrowserId();

 private:
  Result<std::shared_ptr<BrowserRun>> Acquire(const std::string& browser);
  // Ends a job's use; a browser that failed it is not used again.
  void Release(const std::shared_ptr<BrowserRun>& used, bool browser_failed);
  void CloseWhenIdle();
  // Keeps fresh pages open in the running browser for the next jobs.
  void MakeSpares();

  platform::Env& env_;
  platform::ProcessRunner& processes_;
  const platform::PathRules& rules_;
  const std::string tmp_dir_;
  const std::chrono::milliseconds idle_;
  platform::ImageDecoder& images_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::shared_ptr<BrowserRun> current_;
  int active_ = 0;  // jobs under way
  int held_ = 0;    // prints under way, by their holds
  SteadyTime last_used_{};
  std::int64_t last_width_ = 0;  // the last job's, which the next one likely shares
  bool spare_wanted_ = false;    // a job ended: have pages ready for the next ones
  bool making_spare_ = false;
  bool stopping_ = false;
  std::thread idle_closer_;
  std::thread spare_maker_;
};

}  // namespace corvane::html

// HTML print benchmark: the time buildHTML takes for a typical receipt (page
// file, browser run, decoding, trimming, raster bands), next to the time the
// browser alone takes for the same screenshot with the same arguments, run
// alternately in the same process. Prints both medians and the difference.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "escpos/builder.h"
#include "html/build.h"
#include "html/page.h"
#include "platform/native_env.h"
#include "platform/posix/image_decoder.h"
#include "platform/posix/path_rules.h"
#include "platform/posix/process.h"
#include "util/base64.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kRuns = 10;
constexpr std::int64_t kDots = 576;

// A QR code of the receipt's number as a data URL, when qrencode is installed.
std::string QrImage(const std::string& dir) {
  const std::string png = dir + "/qr.png";
  if (std::system(("qrencode -l M -m 2 -s 1 -o '" + png + "' 'https://corvane.example/r/000123'").c_str()) !=
      0) {
    return "";
  }
  std::ifstream in(png, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return "<img style=\"display:block;margin:8px auto;width:120px;image-rendering:pixelated\" "
         "src=\"data:image/png;base64," +
         corvane::Base64Encode(ss.str()) + "\">";
}

std::string Receipt(const std::string& qr) {
  std::string rows;
  const char* items[] = {"Café con leche", "Tostada",         "Zumo de naranja", "Croissant",
                         "Agua 50 cl",     "Bocadillo jamón", "Tarta de queso",  "Infusión"};
  for (int i = 0; i < 8; ++i) {
    rows += "<tr><td>" + std::to_string(i % 3 + 1) + "</td><td>" + items[i] +
            "</td><td style=\"text-align:right\">" + std::to_string(2 + i) + ",50 €</td></tr>";
  }
  return "<div style=\"font:13px sans-serif\"><h2 style=\"text-align:center;margin:4px\">Cafetería "
         "Corvane</h2>"
         "<p style=\"text-align:center;margin:0\">C/ Mayor 1 · 28001 Madrid<br>NIF B12345678</p><hr>"
         "<table style=\"width:100%\">" +
         rows +
         "</table><hr><p style=\"font-size:18px;text-align:right;margin:4px\"><b>TOTAL 44,00 €</b></p>" + qr +
         "<p style=\"text-align:center\">Gracias por su visita</p></div>";
}

// Runs the browser as a bare child process, output discarded; returns milliseconds.
double RunBrowserAlone(const std::string& browser, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(browser.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, browser.c_str(), &actions, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return ms;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main() {
  const fs::path root = fs::temp_directory_path() / ("corvane-bench-html-" + std::to_string(getpid()));
  fs::create_directories(root / "alone");
  auto runner = corvane::platform::MakePosixProcessRunner();
  auto images = corvane::platform::MakePosixImageDecoder();
  corvane::platform::NativeEnv env;
  corvane::config::Config cfg;
  auto rules = corvane::platform::MakePosixPathRules(*runner);
  corvane::html::HtmlRenderer renderer(env, corvane::html::RenderFolder(root.string()), *runner, *images, cfg,
                                       *rules);
  const std::string browser = renderer.FindBrowser();
  if (browser.empty()) {
    std::printf("html_render: no browser found; skipped\n");
    return 0;
  }

  corvane::html::HtmlParams params;
  params.Html = Receipt(QrImage(root.string()));
  // The browser alone gets the very page and arguments the agent would give it.
  const std::string page = (root / "alone" / "page.html").string();
  std::ofstream(page, std::ios::binary)
      << corvane::html::PageFor(params.Html, corvane::html::ZoomText(kDots, 0));

  std::vector<double> alone, agent;
  std::size_t job_bytes = 0;
  std::vector<double> removals;  // of the browser's profile folder, which the agent also removes
  auto alone_once = [&](int i) {
    const std::string profile = (root / "alone" / ("profile-" + std::to_string(i))).string();
    const std::string shot = (root / "alone" / "shot.png").string();
    const double ms = RunBrowserAlone(
        browser,
        corvane::html::BrowserArgs(kDots, profile, shot, rules->FileUrl(page), runner->RunningAsRoot()));
    const auto removing = Clock::now();
    fs::remove_all(profile);
    removals.push_back(std::chrono::duration<double, std::milli>(Clock::now() - removing).count());
    fs::remove(shot);
    return ms;
  };
  auto agent_once = [&]() {
    const auto start = Clock::now();
    corvane::Result<std::string> job = corvane::html::BuildHTML(params, renderer, kDots);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!job.ok()) {
      std::printf("html_render: %s\n", job.error().message.c_str());
      std::exit(1);
    }
    job_bytes = job->size();
    return ms;
  };
  // Runs alternate, each going first every other round, with a pause between
  // them so that one browser's exit does not overlap the next one's start.
  const auto pause = std::chrono::milliseconds(500);
  for (int i = 0; i < kRuns + 1; ++i) {
    double a = 0, b = 0;
    if (i % 2 == 0) {
      a = alone_once(i);
      std::this_thread::sleep_for(pause);
      b = agent_once();
    } else {
      b = agent_once();
      std::this_thread::sleep_for(pause);
      a = alone_once(i);
    }
    std::this_thread::sleep_for(pause);
    if (i == 0) continue;  // the first round warms the disk cache
    alone.push_back(a);
    agent.push_back(b);
  }
  // Of what the agent adds, the part that is picture work rather than running
  // the browser: decoding the screenshot, trimming it, the raster bands.
  corvane::Result<std::string> png = renderer.Screenshot(params.Html, kDots, 0);
  fs::remove_all(root);
  if (!png.ok()) return 1;
  std::vector<double> picture;
  for (int i = 0; i < 20; ++i) {
    const auto start = Clock::now();
    corvane::escpos::Builder b = corvane::escpos::NewBuilder(0, kDots);
    corvane::Result<std::string> raster_bytes =
        b.PictureRasterBytes(*images, png.value(), kDots, false, true);
    if (!raster_bytes.ok()) return 1;
    b.RasterBytes(raster_bytes.value());
    picture.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }

  const double ma = Median(alone), mb = Median(agent);
  std::printf("html_render: receipt of %zu job bytes, %d runs each, medians\n", job_bytes, kRuns);
  std::printf("  browser alone, same arguments:  %8.1f ms\n", ma);
  std::printf("  buildHTML (page to job bytes):  %8.1f ms\n", mb);
  std::printf("  added by the agent:             %8.1f ms (%+.1f%%)\n", mb - ma, (mb - ma) / ma * 100);
  std::vector<double> differences;
  for (std::size_t i = 0; i < alone.size(); ++i) differences.push_back(agent[i] - alone[i]);
  std::printf("  median of the paired differences: %6.1f ms\n", Median(differences));
  std::printf("    of which decode, trim, raster: %7.1f ms\n", Median(picture));
  std::printf("    of which removing the profile: %7.1f ms (timed on the browser-alone runs)\n",
              Median(removals));
  return 0;
}

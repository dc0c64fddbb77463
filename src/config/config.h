// The agent's settings, loaded once at start-up from two config.json files.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"
#include "util/json.h"

namespace corvane::config {

struct Config {
  std::vector<std::string> AllowedOrigins;  // allowed_origins
  std::string Logo;                         // logo
  std::int64_t WidthDots = 576;             // width_dots
  std::int64_t RetryEverySeconds = 15;      // retry_every_seconds
  std::int64_t MaxAgeHours = 24;            // max_age_hours
  std::string BrowserPath;                  // browser_path
  // html_browser_idle_seconds: how long a warm HTML browser may sit unused
  // before it is closed; 0 runs a browser of its own for every HTML print.
  std::int64_t HtmlBrowserIdleSeconds = 300;
  // log_timings: each HTML print writes how long its steps took to the log.
  // Unset is off.
  std::optional<bool> LogTimings;
  // ports, "first-last": the ports tried in order for the listener. A
  // terminal server gives each session's agent a port of its own this way.
  int FirstPort = 8765, LastPort = 8769;
};

// The ports cfg lets the listener try, in order.
std::vector<int> Ports(const Config& cfg);

// The most ports one setting may name.
inline constexpr int kMaxPorts = 1000;

// Decides whether a path is absolute by the rules of the running system.
using IsAbsolutePath = std::function<bool(const std::string&)>;

// Builds cfg from exe_dir/config.json, then data_dir/config.json (created when
// missing), then makes a relative Logo absolute against exe_dir.
void LoadConfig(platform::Env& env, Config& cfg, const std::string& exe_dir, const std::string& data_dir,
                const IsAbsolutePath& is_absolute);

// Overlays one file onto cfg; an unreadable or undecodable file changes nothing.
void MergeConfig(platform::Env& env, Config& cfg, const std::string& path);

// Decodes a config file's content into a record whose fields are all empty.
Result<Config> DecodeConfig(std::string_view text);

// The file written when the data folder has none: every key in table order,
// allowed_origins empty and each single value null, which sets nothing. So the
// values in effect stay those beside the executable (an installer's, which a
// later installer may change) and built in, until a person writes one here.
std::string UnsetConfigFileText();

}  // namespace corvane::config

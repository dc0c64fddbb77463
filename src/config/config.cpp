/*
 * Builds the settings in effect by laying two JSON files over the defaults already in a Config,
 * the later file winning. LoadConfig merges the executable's file, then the data folder's, and
 * only then resolves the logo path. MergeConfig decodes into a separate record whose unset fields
 * hold marker values, and copies over just the fields that differ from their marker. A file that
 * fails to decode therefore leaves the settings as they were.
 */
#include "config/config.h"

#include <filesystem>

namespace corvane::config {
namespace {

// "8765-8799", or one port alone: "8765".
Status ReadPorts(const Json& value, Config& c) {
  const Error wrong = MakeError(
      "ports: se esperaba \"primero-último\" entre 1 y 65535, como \"8765-8769\", "
      "con " +
      std::to_string(kMaxPorts) + " puertos como mucho");
  // Null leaves c as the caller prepared it; DecodeConfig sets both ports to 0, which MergeConfig
  // reads as unset.
  if (value.is_null()) return Status::Ok();
  if (!value.is_string()) return wrong;
  const std::string text = value.get<std::string>();
  const std::size_t dash = text.find('-');
  const auto number = [](std::string_view digits, int& out) {
    // Five digits at most keep out below 100000, so the sum cannot overflow an int.
    if (digits.empty() || digits.size() > 5) return false;
    out = 0;
    for (char ch : digits) {
      if (ch < '0' || ch > '9') return false;
      out = out * 10 + (ch - '0');
    }
    return out >= 1 && out <= 65535;
  };
  int first = 0, last = 0;
  const std::string_view all(text);
  // Without a dash, substr(0, npos) takes the whole text, so "8765" gives first and last 8765.
  // "8765-" is refused because its second half is empty.
  if (!number(all.substr(0, dash), first)) return wrong;
  last = first;
  if (dash != std::string::npos && !number(all.substr(dash + 1), last)) return wrong;
  // Both ends count: 8000-8999 differs by 999 and passes with 1000 ports, 8000-9000 differs by
  // 1000 and is refused.
  if (last < first || last - first >= kMaxPorts) return wrong;
  c.FirstPort = first;
  c.LastPort = last;
  return Status::Ok();
}

}  // namespace

std::vector<int> Ports(const Config& cfg) {
  std::vector<int> ports;
  for (int p = cfg.FirstPort; p <= cfg.LastPort; ++p) ports.push_back(p);
  return ports;
}

Result<Config> DecodeConfig(std::string_view text) {
  Result<Json> parsed = ParseJson(text);
  if (!parsed.ok()) return parsed.error();
  Config c;
  // The built-in defaults are cleared here. Otherwise a data file without width_dots would carry
  // 576 and overwrite a 384 set beside the executable.
  c.WidthDots = 0;
  c.RetryEverySeconds = 0;
  c.MaxAgeHours = 0;
  c.HtmlBrowserIdleSeconds = -1;  // absent; 0 is a value of its own
  c.FirstPort = c.LastPort = 0;
  ObjectDecoder d(parsed.value(), "Config");
  d.StringList("allowed_origins", c.AllowedOrigins);
  d.String("logo", c.Logo);
  d.Int("width_dots", c.WidthDots);
  d.Int("retry_every_seconds", c.RetryEverySeconds);
  d.Int("max_age_hours", c.MaxAgeHours);
  d.String("browser_path", c.BrowserPath);
  d.Int("html_browser_idle_seconds", c.HtmlBrowserIdleSeconds);
  d.OptionalBool("log_timings", c.LogTimings);
  d.Custom("ports", [&c](const Json& v) { return ReadPorts(v, c); });
  if (!d.status().ok()) return d.status().error();
  return c;
}

void MergeConfig(platform::Env& env, Config& cfg, const std::string& path) {
  Result<std::string> text = env.ReadFile(path);
  if (!text.ok()) return;
  Result<Config> file = DecodeConfig(text.value());
  if (!file.ok()) return;
  const Config& f = file.value();
  // Origins add up across files, while the other settings are replaced.
  cfg.AllowedOrigins.insert(cfg.AllowedOrigins.end(), f.AllowedOrigins.begin(), f.AllowedOrigins.end());
  if (!f.Logo.empty()) cfg.Logo = f.Logo;
  if (f.WidthDots > 0) cfg.WidthDots = f.WidthDots;
  if (f.RetryEverySeconds > 0) cfg.RetryEverySeconds = f.RetryEverySeconds;
  if (f.MaxAgeHours > 0) cfg.MaxAgeHours = f.MaxAgeHours;
  if (!f.BrowserPath.empty()) cfg.BrowserPath = f.BrowserPath;
  if (f.HtmlBrowserIdleSeconds >= 0) cfg.HtmlBrowserIdleSeconds = f.HtmlBrowserIdleSeconds;
  // Tests whether a value is present, not whether it is true, so an explicit false overrides an
  // earlier true.
  if (f.LogTimings) cfg.LogTimings = f.LogTimings;
  // ReadPorts stores both ends or neither, so checking the first covers the pair.
  if (f.FirstPort > 0) {
    cfg.FirstPort = f.FirstPort;
    cfg.LastPort = f.LastPort;
  }
}

std::string UnsetConfigFileText() {
  Json j = Json::object();
  j["allowed_origins"] = Json::array();
  for (const char* key : {"logo", "width_dots", "retry_every_seconds", "max_age_hours", "browser_path",
                          "html_browser_idle_seconds", "log_timings", "ports"}) {
    j[key] = nullptr;
  }
  return DumpIndented(j);
}

void LoadConfig(platform::Env& env, Config& cfg, const std::string& exe_dir, const std::string& data_dir,
                const IsAbsolutePath& is_absolute) {
  namespace fs = std::filesystem;
  MergeConfig(env, cfg, platform::JoinPath(exe_dir, "config.json"));
  const std::string data_file = platform::JoinPath(data_dir, "config.json");
  // A file to edit, which pins nothing that nobody chose.
  if (!env.Exists(data_file)) (void)env.WriteFile(data_file, UnsetConfigFileText(), 0644);
  MergeConfig(env, cfg, data_file);
  // An empty logo must stay empty; joined, it would turn into the folder's own path.
  if (!cfg.Logo.empty() && !is_absolute(cfg.Logo)) {
    cfg.Logo = (fs::u8path(exe_dir) / fs::u8path(cfg.Logo)).lexically_normal().string();
  }
}

}  // namespace corvane::config

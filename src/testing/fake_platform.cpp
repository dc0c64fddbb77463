#include "testing/fake_platform.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/nonce.h"
#include "testing/system_env.h"
#include "util/file_url.h"

namespace corvane::testing {

namespace fs = std::filesystem;

FakePaths::FakePaths(std::string root) : root_(std::move(root)) {}

// Creates the folder on each call, so callers can write to it at once; ExeDir creates nothing.
std::string FakePaths::DataDir() {
  std::string dir = (fs::path(root_) / "data").string();
  SystemEnv().MakeFolders(dir);
  return dir;
}

std::string FakePaths::ExeDir() { return (fs::path(root_) / "exe").string(); }

bool FakePathRules::IsAbsolute(const std::string& path) const { return !path.empty() && path[0] == '/'; }

// A relative path is taken from the root: a/b.html is encoded as /a/b.html.
std::string FakePathRules::FileUrl(const std::string& path) const {
  return corvane::FileUrl(IsAbsolute(path) ? path : "/" + path);
}

platform::Answer FakeDialogs::AskYesNo(const std::string& title, const std::string& message) {
  std::lock_guard<std::mutex> lock(mu_);
  // Recorded before the answer is looked up, so a question with no answer queued still shows in
  // boxes().
  boxes_.push_back({"question", title, message});
  if (answers_.empty()) return platform::Answer::kNo;
  const platform::Answer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void FakeDialogs::Info(const std::string& title, const std::string& message) {
  std::lock_guard<std::mutex> lock(mu_);
  boxes_.push_back({"info", title, message});
}

void FakeDialogs::Print(const std::string& title, const std::string& text) {
  std::lock_guard<std::mutex> lock(mu_);
  boxes_.push_back({"print", title, text});
}

void FakeDialogs::QueueAnswer(bool yes) {
  std::lock_guard<std::mutex> lock(mu_);
  answers_.push_back(yes ? platform::Answer::kYes : platform::Answer::kNo);
}

void FakeDialogs::QueueNotShown() {
  std::lock_guard<std::mutex> lock(mu_);
  answers_.push_back(platform::Answer::kNotShown);
}

std::vector<FakeDialogs::Box> FakeDialogs::boxes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return boxes_;
}

platform::ImageDecoder& NoPictures() {
  class Refusing final : public platform::ImageDecoder {
   public:
    Status Decode(std::string_view, std::uint64_t, raster::PixelSink&) override {
      return MakeError("imagen: formato no reconocido");
    }
  };
  static Refusing decoder;
  return decoder;
}

platform::DevicePorts& NoDevices() {
  // One object for the whole process: its opened() list grows across tests, and setting found or
  // open on it would affect later ones.
  static FakeDevicePorts devices;
  return devices;
}

TempDir::TempDir() {
  path_ = (fs::temp_directory_path() / ("corvane-test-" + platform::NewNonce(SystemEnv()).substr(0, 12)))
              .string();
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form does not throw on a failed removal, which in a destructor would end the
  // program.
  fs::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& relative, const std::string& content) const {
  fs::path p = fs::path(path_) / relative;
  fs::create_directories(p.parent_path());
  // The unnamed stream closes at the end of this statement, so the content is written out before
  // the path is returned.
  std::ofstream(p, std::ios::binary) << content;
  return p.string();
}

std::string TempDir::Read(const std::string& relative) const {
  return ReadFileOrEmpty((fs::path(path_) / relative).string());
}

bool TempDir::Exists(const std::string& relative) const { return fs::exists(fs::path(path_) / relative); }

// A missing file and an empty one give the same result; use TempDir::Exists to tell them apart.
std::string ReadFileOrEmpty(const std::string& path) {
  Result<std::string> r = SystemEnv().ReadFile(path);
  return r.ok() ? std::move(r).value() : std::string();
}

}  // namespace corvane::testing

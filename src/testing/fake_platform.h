// Fakes of the platform interfaces, for unit tests.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace corvane::testing {

// Paths inside one test folder: data in <root>/data, executable in <root>/exe.
class FakePaths final : public platform::Paths {
 public:
  explicit FakePaths(std::string root);
  std::string DataDir() override;
  std::string ExeDir() override;

 private:
  std::string root_;
};

// Path rules for tests: absolute means a leading "/", file URLs are those of
// the portable encoder (a "/" put before a path without one), and the browser
// locations are what the test lists.
class FakePathRules final : public platform::PathRules {
 public:
  std::vector<std::string> browsers;
  bool IsAbsolute(const std::string& path) const override;
  std::string FileUrl(const std::string& path) const override;
  std::vector<std::string> BrowserLocations() const override { return browsers; }
  // The browser itself.
  platform::BrowserCommand KeptBrowser(const std::string& browser) const override { return {browser, {}}; }
  std::vector<std::string> DrawingFonts() const override { return fonts; }
  std::vector<std::string> fonts;
};

// Runs nothing: every program is missing.
class FakeProcessRunner final : public platform::ProcessRunner {
 public:
  Result<platform::ProcessOutcome> Run(const std::string& program, const std::vector<std::string>&,
                                       std::chrono::milliseconds) override {
    return MakeError("no se encontró " + program);
  }
  std::string FindInPath(const std::string&) override { return {}; }
  bool RunningAsRoot() override { return false; }
  Result<std::unique_ptr<platform::PipedProcess>> StartPiped(const std::string& program,
                                                             const std::vector<std::string>&) override {
    return MakeError("no se encontró " + program);
  }
};

// Records every switch; starts off.
class FakeAutostart final : public platform::Autostart {
 public:
  std::string MenuTitle() const override { return "Iniciar con Windows"; }
  bool Enabled() override { return on; }
  void Set(bool value) override {
    on = value;
    std::lock_guard<std::mutex> lock(mu_);
    sets_.push_back(value);
  }
  std::vector<bool> sets() const {
    std::lock_guard<std::mutex> lock(mu_);
    return sets_;
  }
  std::atomic<bool> on{false};

 private:
  mutable std::mutex mu_;
  std::vector<bool> sets_;
};

// Records the folders it is asked to open.
class FakeShell final : public platform::Shell {
 public:
  void OpenFolder(const std::string& path) override {
    std::lock_guard<std::mutex> lock(mu_);
    opened_.push_back(path);
  }
  std::vector<std::string> opened() const {
    std::lock_guard<std::mutex> lock(mu_);
    return opened_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> opened_;
};

class FakeGuard final : public platform::InstanceGuard {
 public:
  bool already_running = false;
  bool AlreadyRunning() override { return already_running; }
  void Knock() override {
    std::function<void()> listener;
    {
      std::lock_guard<std::mutex> lock(mu_);
      ++knocks_;
      listener = on_knock_;
    }
    if (listener) listener();
  }
  void ListenForKnocks(std::function<void()> on_knock) override {
    std::lock_guard<std::mutex> lock(mu_);
    on_knock_ = std::move(on_knock);
  }
  int knocks() const {
    std::lock_guard<std::mutex> lock(mu_);
    return knocks_;
  }

 private:
  mutable std::mutex mu_;
  std::function<void()> on_knock_;
  int knocks_ = 0;
};

// Records every box; answers questions from a script (No when it runs out).
class FakeDialogs final : public platform::Dialogs {
 public:
  struct Box {
    std::string kind;  // "question", "info" or "print"
    std::string title;
    std::string message;
  };
  platform::Answer AskYesNo(const std::string& title, const std::string& message) override;
  void Info(const std::string& title, const std::string& message) override;
  // Recorded as a box of kind "print".
  void Print(const std::string& title, const std::string& text) override;

  void QueueAnswer(bool yes);
  // The next question finds no box to show it in.
  void QueueNotShown();
  std::vector<Box> boxes() const;

 private:
  mutable std::mutex mu_;
  std::vector<Box> boxes_;
  std::deque<platform::Answer> answers_;
};

// A decoder for tests whose pictures are left out: it refuses every picture,
// as the system's does a damaged one.
platform::ImageDecoder& NoPictures();

// Lists found and opens each device with open (a link of the test's making);
// without open every device is missing.
class FakeDevicePorts final : public platform::DevicePorts {
 public:
  using Opener = std::function<Result<std::unique_ptr<platform::ByteLink>>(const std::string& id)>;
  std::vector<platform::FoundDevice> found;
  Opener open;
  std::vector<std::string> opened() const {
    std::lock_guard<std::mutex> lock(mu_);
    return opened_;
  }
  Result<std::unique_ptr<platform::ByteLink>> OpenSerial(const std::string& port,
                                                         const platform::SerialSettings&) override {
    return Open(port, "puerto serie no encontrado: ");
  }
  Result<std::unique_ptr<platform::ByteLink>> OpenUsb(const std::string& id) override {
    return Open(id, "impresora USB no encontrada: ");
  }
  std::vector<platform::FoundDevice> List() override { return found; }

 private:
  Result<std::unique_ptr<platform::ByteLink>> Open(const std::string& id, const std::string& missing) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      opened_.push_back(id);
    }
    if (!open) return Error{missing + id, ErrorCause::kNotFound};
    return open(id);
  }
  mutable std::mutex mu_;
  std::vector<std::string> opened_;
};

// A FakeDevicePorts with nothing attached.
platform::DevicePorts& NoDevices();

// A temporary folder removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file below the folder (parents created) and returns its path.
  std::string Write(const std::string& relative, const std::string& content) const;
  // Reads a file below the folder; empty when missing.
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;

 private:
  std::string path_;
};

// The whole content of the file at path; empty when it cannot be read.
std::string ReadFileOrEmpty(const std::string& path);

}  // namespace corvane::testing

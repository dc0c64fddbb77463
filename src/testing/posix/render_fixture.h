// Test fixture: HTML renders in a temporary data folder, by the real browser or
// by fake ones (shell scripts), run through the system's process runner.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "html/render.h"
#include "platform/posix/image_decoder.h"
#include "platform/posix/path_rules.h"
#include "platform/posix/process.h"
#include "testing/fake_platform.h"
#include "testing/system_env.h"

namespace corvane::testing {

class RenderFixture : public ::testing::Test {
 protected:
  RenderFixture()
      : paths_(dir_.path()),
        runner_(platform::MakePosixProcessRunner()),
        images_(platform::MakePosixImageDecoder()) {}

  // Installs a fake browser, which becomes the configured browser_path. Its body
  // runs after an argument scan that sets $png, $profile and $page as the real
  // browser would read them, and fills the profile folder.
  void FakeBrowser(const std::string& body) {
    static const char kHead[] = R"(#!/bin/sh
for a in "$@"; do
  case "$a" in
    --screenshot=*) png="${a#--screenshot=}" ;;
    --user-data-dir=*) profile="${a#--user-data-dir=}" ;;
    file://*) page="${a#file://}" ;;
  esac
done
mkdir -p "$profile/Default" && echo cache > "$profile/Default/cache"
)";
    const std::string path = dir_.Write("browser.sh", kHead + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    cfg_.BrowserPath = path;
  }

  // A shell command that copies the test folder's file name to its argument.
  std::string Copy(const std::string& name) const { return "cp '" + dir_.path() + "/" + name + "' "; }

  html::HtmlRenderer Renderer(std::chrono::milliseconds deadline = html::kBrowserDeadline) {
    return html::HtmlRenderer(SystemEnv(), html::RenderFolder(paths_.DataDir()), *runner_, *images_, cfg_,
                              rules_, deadline);
  }

  std::string TmpDir() const { return dir_.path() + "/data/tmp"; }

  // Names left in the tmp folder after a render.
  std::vector<std::string> TmpLeftovers() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(TmpDir(), ec)) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

  testing::TempDir dir_;
  testing::FakePaths paths_;
  std::unique_ptr<platform::ProcessRunner> runner_;
  std::unique_ptr<platform::ImageDecoder> images_;
  config::Config cfg_;
  testing::FakePathRules rules_;  // no browser but the configured one
};

}  // namespace corvane::testing

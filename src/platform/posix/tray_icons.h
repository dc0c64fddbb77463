// Which icons a Linux tray shows: corvane.png and corvane-warning.png from
// the tray's icon folder, or the desktop theme's printer and warning icons
// where that folder has none.
#pragma once

#include <unistd.h>

#include <string>

namespace corvane::platform {

class TrayIcons {
 public:
  explicit TrayIcons(std::string dir)
      : dir_(std::move(dir)), own_(::access((dir_ + "/corvane.png").c_str(), R_OK) == 0) {}

  // The folder to name as the icon theme path; empty with the theme's icons.
  std::string ThemePath() const { return own_ ? dir_ : std::string(); }
  // The icon's name, plain or its warning variant.
  const char* Name(bool warning) const {
    if (own_) return warning ? "corvane-warning" : "corvane";
    return warning ? "dialog-warning" : "printer";
  }
  // What describes the icon to a screen reader.
  static const char* Description(bool warning) { return warning ? "Trabajos sin imprimir" : "Corvane"; }
  // The icon of a notification: a file's path, or a theme icon's name.
  std::string NotificationIcon() const { return own_ ? dir_ + "/corvane.png" : "printer"; }

 private:
  const std::string dir_;
  const bool own_;
};

}  // namespace corvane::platform

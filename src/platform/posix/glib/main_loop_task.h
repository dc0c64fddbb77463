// Work handed to the GLib main loop from any thread.
#pragma once

#include <glib.h>

#include <functional>
#include <utility>

namespace corvane::platform {

// Runs fn on the default main context's loop; calls made one after another
// run in order.
inline void OnMainLoop(std::function<void()> fn) {
  auto* task = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace corvane::platform

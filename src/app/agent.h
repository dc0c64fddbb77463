// The agent's process-wide objects, made once at start-up and never torn down:
// when the agent quits, a request may still be inside a question box or a
// browser run, and a job being sent is abandoned with its file kept for the
// next start; the process's end takes everything.
#pragma once

#include <memory>

#include "config/config.h"
#include "html/render.h"
#include "html/warm_browser.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "printer/real_printers.h"
#include "queue/queue.h"
#include "security/origin_policy.h"
#include "security/origin_store.h"
#include "security/trusted_keys.h"
#include "server/clients.h"
#include "server/dispatcher.h"
#include "server/heavy_work.h"
#include "server/method_table.h"
#include "server/peer_check.h"
#include "server/preview_method.h"
#include "server/subscriptions.h"
#include "server/websocket_server.h"

namespace corvane::app {

struct Agent {
  explicit Agent(platform::Platform& platform);

  platform::Platform& platform;
  platform::Logger log;
  config::Config cfg;
  security::OriginStore origins;
  security::TrustedKeys trusted_keys;
  std::unique_ptr<security::OriginPolicy> policy;
  printer::RealPrinters printers;
  std::unique_ptr<queue::Queue> queue;
  std::unique_ptr<html::WarmBrowser> warm_browser;  // null when html_browser_idle_seconds is 0
  std::unique_ptr<html::HtmlRenderer> html;
  server::Clients clients;
  server::HeavyWork heavy_work;
  server::MethodTable methods;
  server::MethodTable ungated;                  // auth and access.state
  std::unique_ptr<server::JobPainter> painter;  // previews
  std::unique_ptr<server::Dispatcher> dispatcher;
  std::unique_ptr<server::PeerCheck> peers;  // only this user's connections are served
  std::unique_ptr<server::WebSocketServer> server;
  std::unique_ptr<server::StatusBroadcaster> status;
};

// Opens the log in the data folder. A second instance opens it too, but
// writes nothing.
void OpenLog(Agent& agent);

// Reads the settings, the stored answers, the trusted keys and the stored
// jobs, and makes what serves the methods: the queue's scheduler runs from
// here on, and job events go to the connections that may hear them.
void LoadAgent(Agent& agent);

// Registers every method on agent.methods and makes the dispatcher and the
// listener (not yet listening) that serve them.
void AddMethods(Agent& agent);

}  // namespace corvane::app

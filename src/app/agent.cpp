/*
 * Builds the agent's parts in dependency order and wires them together. LoadAgent turns the stored
 * settings, answers and jobs into the policy, the queue and the HTML renderer; AddMethods then
 * registers handlers over those parts and puts the dispatcher and the server on top. The parts
 * live in the one Agent and several callbacks capture it by reference, so it has to stay in place
 * for as long as they can run. AddMethods dereferences what LoadAgent makes, so it has to come
 * second.
 */
#include "app/agent.h"

#include <algorithm>
#include <chrono>

#include "app/job_painter.h"
#include "server/access.h"
#include "server/html_method.h"
#include "server/print_methods.h"
#include "server/printer_methods.h"
#include "server/queue_methods.h"

namespace corvane::app {

// Builds only what the platform alone is enough for; the unique_ptr members start out null.
Agent::Agent(platform::Platform& platform)
    : platform(platform),
      origins(platform.env, platform.dialogs),
      printers(platform.env, platform.spooler, platform.devices) {}

void OpenLog(Agent& agent) {
  agent.log.OpenFile(agent.platform.env, platform::JoinPath(agent.platform.paths.DataDir(), "agent.log"));
}

void LoadAgent(Agent& agent) {
  platform::Platform& platform = agent.platform;
  const std::string data_dir = platform.paths.DataDir();
  const std::string exe_dir = platform.paths.ExeDir();
  const platform::PathRules& rules = platform.path_rules;
  config::LoadConfig(platform.env, agent.cfg, exe_dir, data_dir,
                     [&rules](const std::string& path) { return rules.IsAbsolute(path); });
  agent.origins.Load(data_dir);
  security::LoadKeys(platform.env, agent.trusted_keys, exe_dir, data_dir);
  // Comes after the settings and stored answers are loaded, and before the event filter, which
  // dereferences it.
  agent.policy = std::make_unique<security::OriginPolicy>(agent.cfg, agent.origins);
  // Events go to pages let in without a question being asked now, or let in
  // by the gate or a signature; a page being asked about hears nothing yet.
  // Set before anything can send one.
  agent.clients.SetEventFilter([&agent](const server::Connection& c) {
    return c.authed || agent.policy->AllowedWithoutAsking(c.origin);
  });

  // Stored jobs come back and the scheduler starts before the listener opens.
  queue::QueueOptions queue_options;
  queue_options.log = &agent.log;
  agent.queue = std::make_unique<queue::Queue>(platform.env, platform::JoinPath(data_dir, "queue"), agent.cfg,
                                               agent.printers, queue_options);
  agent.queue->Load();
  agent.queue->Start();
  agent.queue->SetEmit([&agent](const Json& event) { agent.clients.Broadcast(event); });

  const std::string render_dir = html::RenderFolder(data_dir);
  agent.html = std::make_unique<html::HtmlRenderer>(platform.env, render_dir, platform.processes,
                                                    platform.images, agent.cfg, rules);
  agent.html->RemoveLeftovers();
  // With 0 or less, warm_browser stays null and the renderer is given none.
  if (agent.cfg.HtmlBrowserIdleSeconds > 0) {
    // The cap of 2^31 seconds, about 68 years, keeps a huge setting from overflowing when
    // converted to a finer unit: it is about 2.1e18 nanoseconds, and a signed 64-bit count holds
    // about 9.2e18.
    agent.warm_browser = std::make_unique<html::WarmBrowser>(
        platform.env, platform.processes, rules, render_dir,
        std::chrono::seconds(std::min<std::int64_t>(agent.cfg.HtmlBrowserIdleSeconds, 1LL << 31)),
        platform.images);
    // The renderer gets a bare pointer; agent.warm_browser stays the owner.
    agent.html->UseWarmBrowser(agent.warm_browser.get());
  }
}

void AddMethods(Agent& agent) {
  platform::Platform& platform = agent.platform;
  server::AddQueueMethods(agent.methods, *agent.queue);
  server::AddPrintMethods(agent.methods, agent.cfg, *agent.queue, platform.images, platform.env,
                          agent.heavy_work);
  server::AddHtmlMethod(agent.methods, *agent.html, agent.cfg, *agent.queue, agent.heavy_work, &agent.log);
  // The list needs at least two fonts, regular first and bold second; at() throws on a shorter
  // one. Relative names are taken from the program's folder, not from the current one.
  std::vector<std::string> fonts = platform.path_rules.DrawingFonts();
  for (std::string& f : fonts)
    if (!platform.path_rules.IsAbsolute(f)) f = platform::JoinPath(platform.paths.ExeDir(), f);
  agent.painter = MakeJobPainter(platform.env, fonts.at(0), fonts.at(1));
  server::AddPreviewMethod(agent.methods, {agent.cfg, platform.images, platform.env, *agent.html,
                                           agent.heavy_work, *agent.painter});
  server::AddPrinterMethods(agent.methods, platform.spooler, platform.devices, agent.printers);
  // Kept apart from agent.methods, whose gate is Authorize: a page needs auth and access.state
  // before it has been let in.
  agent.ungated.Add("auth", [&agent](server::Connection& c, std::string_view params) {
    return server::Auth(c, params, agent.trusted_keys);
  });
  agent.ungated.Add("access.state", [&agent](server::Connection& c, std::string_view) -> Result<Json> {
    return server::AccessState(c, *agent.policy);
  });
  agent.dispatcher = std::make_unique<server::Dispatcher>(
      agent.methods, [&agent](server::Connection& c) { return server::Authorize(c, *agent.policy); },
      agent.ungated, agent.log);
  agent.server =
      std::make_unique<server::WebSocketServer>(platform.env, agent.log, agent.clients, *agent.dispatcher);
  agent.server->set_reuse_address(platform.reuse_address);
  // Before the listener opens: where connections cannot be told apart, the
  // log says so once and every local connection is served.
  agent.peers = std::make_unique<server::PeerCheck>(platform.env, agent.log);
  agent.peers->SelfCheck();
  agent.server->set_peer_filter(agent.peers->Filter());
}

}  // namespace corvane::app

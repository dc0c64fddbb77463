// The method that prints HTML, drawn by a headless browser.
#pragma once

#include <string_view>

#include "config/config.h"
#include "html/render.h"
#include "platform/log.h"
#include "queue/submitter.h"
#include "server/heavy_work.h"
#include "server/method_table.h"

namespace corvane::server {

// Adds "html" to table. renderer, cfg, queue, work and log (when not null)
// must outlive the table.
void AddHtmlMethod(MethodTable& table, const html::HtmlRenderer& renderer, const config::Config& cfg,
                   queue::JobSubmitter& queue, HeavyWork& work, platform::Logger* log = nullptr);

// html: the page drawn and printed as a picture, repeated for `copies`, queued as
// one job. Errors: unreadable params, every error of the render, a job over the
// bounds, no slot of work in time, the queue's refusal; nothing is queued then. Runs
// the browser on the calling thread, in a slot of work. With log_timings on,
// writes how long each step took to log (when not null) as one line.
Result<Json> HtmlMethod(std::string_view params, const html::HtmlRenderer& renderer,
                        const config::Config& cfg, queue::JobSubmitter& queue, HeavyWork& work,
                        platform::Logger* log = nullptr);
// The same with params already parsed.
Result<Json> HtmlMethodOfJson(const Json& params, const html::HtmlRenderer& renderer,
                              const config::Config& cfg, queue::JobSubmitter& queue, HeavyWork& work,
                              platform::Logger* log = nullptr);

}  // namespace corvane::server

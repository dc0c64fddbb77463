/*
 * Turns one request's parameters into a single print job. The text is parsed, then decoded and its
 * copies checked, and only then is a slot of work awaited and the page drawn by the browser. The
 * drawn page goes to SubmitCopies after the slot is given back. The first step that fails ends the
 * request with its error.
 */
#include "server/html_method.h"

#include "escpos/copies.h"
#include "html/build.h"
#include "html/step_times.h"
#include "server/submit_copies.h"

namespace corvane::server {

Result<Json> HtmlMethod(std::string_view params, const html::HtmlRenderer& renderer,
                        const config::Config& cfg, queue::JobSubmitter& queue, HeavyWork& work,
                        platform::Logger* log) {
  Result<Json> v = ParseParams(params);
  if (!v.ok()) return v.error();
  return HtmlMethodOfJson(v.value(), renderer, cfg, queue, work, log);
}

Result<Json> HtmlMethodOfJson(const Json& params, const html::HtmlRenderer& renderer,
                              const config::Config& cfg, queue::JobSubmitter& queue, HeavyWork& work,
                              platform::Logger* log) {
  Result<html::HtmlParams> p = html::DecodeHtmlParams(params);
  if (!p.ok()) return p.error();
  // Too many copies are refused before the browser is started, not after.
  if (Status s = escpos::CheckCopies(p->Copies); !s.ok()) return s.error();
  const html::WarmBrowser::Hold print = renderer.HoldForPrint();
  html::StepTimes times(log != nullptr && cfg.LogTimings.value_or(false));
  Result<std::string> page = MakeError("");
  {
    // The block gives the slot back as soon as the page is drawn, so submitting to the queue keeps
    // no other render waiting.
    Result<HeavyWork::Slot> slot = work.Enter();
    if (!slot.ok()) return slot.error();
    times.Mark("slot");
    page = html::BuildHTML(p.value(), renderer, cfg.WidthDots, &times);
  }
  // page may hold the render's error instead of bytes; it is passed on unopened and comes back as
  // the result.
  Result<Json> queued = SubmitCopies(queue, p->Printer, p->Job, std::move(page), p->Copies);
  times.Mark("queued");
  if (times.on()) log->Line(times.Line());
  return queued;
}

void AddHtmlMethod(MethodTable& table, const html::HtmlRenderer& renderer, const config::Config& cfg,
                   queue::JobSubmitter& queue, HeavyWork& work, platform::Logger* log) {
  table.Add("html", [&renderer, &cfg, &queue, &work, log](Connection&, std::string_view params) {
    return HtmlMethod(params, renderer, cfg, queue, work, log);
  });
}

}  // namespace corvane::server

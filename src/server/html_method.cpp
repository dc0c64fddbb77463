#include "server/html_method.h"

#include "escpos/copies.h"
#include "escpos/limits.h"
#include "html/build.h"

namespace corvane::server {

Result<Json> HtmlMethod(std::string_view params, const html::HtmlRenderer& renderer, const Config& cfg,
                        JobSubmitter& queue, HeavyWork& work) {
  Result<Json> v = ParseParams(params);
  if (!v.ok()) return v.error();
  Result<html::HtmlParams> p = html::DecodeHtmlParams(v.value());
  if (!p.ok()) return p.error();
  // Too many copies are refused before the browser is started, not after.
  if (p->Copies > escpos::kMaxCopies) return escpos::Repeat(std::string(), p->Copies).error();
  Result<std::string> page = MakeError("");
  {
    Result<HeavyWork::Slot> slot = work.Enter();
    if (!slot.ok()) return slot.error();
    page = html::BuildHTML(p.value(), renderer, cfg.WidthDots);
  }
  if (!page.ok()) return page.error();
  Result<std::string> job = escpos::Repeat(std::move(page).value(), p->Copies);
  if (!job.ok()) return job.error();
  return queue.Submit(p->Printer, p->Job, std::move(job).value());
}

void AddHtmlMethod(MethodTable& table, const html::HtmlRenderer& renderer, const Config& cfg,
                   JobSubmitter& queue, HeavyWork& work) {
  table.Add("html", [&renderer, &cfg, &queue, &work](Connection&, std::string_view params) {
    return HtmlMethod(params, renderer, cfg, queue, work);
  });
}

}  // namespace corvane::server

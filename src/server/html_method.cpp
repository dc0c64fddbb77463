#include "server/html_method.h"

#include "escpos/copies.h"
#include "html/build.h"
#include "server/submit_copies.h"

namespace corvane::server {

Result<Json> HtmlMethod(std::string_view params, const html::HtmlRenderer& renderer,
                        const config::Config& cfg, queue::JobSubmitter& queue, HeavyWork& work) {
  Result<Json> v = ParseParams(params);
  if (!v.ok()) return v.error();
  return HtmlMethodOfJson(v.value(), renderer, cfg, queue, work);
}

Result<Json> HtmlMethodOfJson(const Json& params, const html::HtmlRenderer& renderer,
                              const config::Config& cfg, queue::JobSubmitter& queue, HeavyWork& work) {
  Result<html::HtmlParams> p = html::DecodeHtmlParams(params);
  if (!p.ok()) return p.error();
  // Too many copies are refused before the browser is started, not after.
  if (Status s = escpos::CheckCopies(p->Copies); !s.ok()) return s.error();
  Result<std::string> page = MakeError("");
  {
    Result<HeavyWork::Slot> slot = work.Enter();
    if (!slot.ok()) return slot.error();
    page = html::BuildHTML(p.value(), renderer, cfg.WidthDots);
  }
  return SubmitCopies(queue, p->Printer, p->Job, std::move(page), p->Copies);
}

void AddHtmlMethod(MethodTable& table, const html::HtmlRenderer& renderer, const config::Config& cfg,
                   queue::JobSubmitter& queue, HeavyWork& work) {
  table.Add("html", [&renderer, &cfg, &queue, &work](Connection&, std::string_view params) {
    return HtmlMethod(params, renderer, cfg, queue, work);
  });
}

}  // namespace corvane::server

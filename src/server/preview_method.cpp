/*
 * Runs the named call through the same OfJson function that real printing uses, but with a
 * submitter that keeps the bytes, then hands those bytes to the painter. Checks and copies
 * therefore come out as they would on paper.
 */
#include "server/preview_method.h"

#include <optional>
#include <utility>

#include "server/html_method.h"
#include "server/print_methods.h"

namespace corvane::server {
namespace {

// Keeps the job a method hands over instead of queueing it.
class KeptJob final : public queue::JobSubmitter {
 public:
  // Target and name play no part in the picture. The empty object only makes the call succeed.
  Result<Json> Submit(const target::PrintTarget&, const std::string&, std::string data) override {
    job = std::move(data);
    return Json::object();
  }
  std::optional<std::string> job;
};

}  // namespace

Result<Json> PreviewMethod(std::string_view params, const PreviewReach& reach) {
  Result<Json> v = ParseParams(params);
  if (!v.ok()) return v.error();
  std::string call;
  Json inner;
  ObjectDecoder d(v.value(), "preview");
  d.String("call", call);
  if (const Json* p = d.Member("params")) inner = *p;
  if (!d.status().ok()) return d.status().error();

  KeptJob kept;
  // Each branch below replaces this, and an unknown call returns before it is read.
  Result<Json> built = MakeError("");
  if (call == "ticket") {
    built = TicketMethodOfJson(inner, reach.cfg, kept, reach.images, reach.files, reach.work);
  } else if (call == "print") {
    built = PrintMethodOfJson(inner, kept);
  } else if (call == "html") {
    built = HtmlMethodOfJson(inner, reach.html, reach.cfg, kept, reach.work);
  } else if (call == "openDrawer") {
    built = OpenDrawerMethodOfJson(inner, reach.cfg, kept);
  } else {
    return MakeError("preview: call desconocido: \"" + call +
                     "\" (se admiten ticket, print, html y openDrawer)");
  }
  if (!built.ok()) return built.error();

  // The width the job was built for; the call has checked it already.
  std::int64_t paper = reach.cfg.WidthDots;
  // openDrawer accepts params that are not an object; those keep the configured width.
  if (inner.is_object()) {
    ObjectDecoder w(inner, call);
    w.Int("widthDots", paper);
    if (paper <= 0) paper = reach.cfg.WidthDots;
  }
  // Taken only after the build: a ticket with pictures enters a slot of its own there, and
  // entering earlier would hold two at once.
  Result<HeavyWork::Slot> slot = reach.work.Enter();
  if (!slot.ok()) return slot.error();
  return reach.painter.Paint(kept.job.value_or(""), paper);
}

void AddPreviewMethod(MethodTable& table, const PreviewReach& reach) {
  table.Add("preview",
            [reach](Connection&, std::string_view params) { return PreviewMethod(params, reach); });
}

}  // namespace corvane::server

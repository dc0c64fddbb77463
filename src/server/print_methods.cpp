/*
 * Turns the params of print, openDrawer and ticket into jobs for the queue. Each method has a form
 * that takes text and one that takes parsed JSON and does the work, so a caller with JSON in hand
 * can start at the second. Text that does not parse ends print and ticket, while openDrawer goes
 * on without params.
 */
#include "server/print_methods.h"

#include <optional>

#include "escpos/raw_data.h"
#include "escpos/ticket.h"
#include "server/submit_copies.h"

namespace corvane::server {

Result<Json> PrintMethod(std::string_view params, queue::JobSubmitter& queue) {
  Result<Json> v = ParseParams(params);
  if (!v.ok()) return v.error();
  return PrintMethodOfJson(v.value(), queue);
}

Result<Json> PrintMethodOfJson(const Json& params, queue::JobSubmitter& queue) {
  Result<escpos::PrintParams> p = escpos::DecodePrintParams(params);
  if (!p.ok()) return p.error();
  // However many pieces and copies there are, they go to SubmitCopies in one call, which is also
  // where a piece that does not decode ends the request.
  return SubmitCopies(queue, p->Printer, p->Job, escpos::DecodeAll(p->Data), p->Copies);
}

Result<Json> OpenDrawerMethod(std::string_view params, const config::Config& cfg,
                              queue::JobSubmitter& queue) {
  // Params that do not parse leave the default printer.
  Result<Json> v = ParseParams(params);
  // The null Json has no printer member, so the target stays the default.
  return OpenDrawerMethodOfJson(v.ok() ? v.value() : Json(), cfg, queue);
}

Result<Json> OpenDrawerMethodOfJson(const Json& params, const config::Config& cfg,
                                    queue::JobSubmitter& queue) {
  // Whatever target could be read is used; with none, the default printer.
  // But a wired printer named with a line or id that cannot be used is an
  // error: its drawer must not open on another till.
  target::PrintTarget target;
  ObjectDecoder d(params, "openDrawer");
  Status read;
  // The lambda keeps its status in read because d's own status is not looked at here. Without a
  // printer member read stays ok, and the test below stops before it dereferences a member that is
  // not there.
  d.Custom("printer", [&](const Json& m) { return read = target::ReadTarget(m, target); });
  if (!read.ok() && target::NamesWiredPrinter(*d.Member("printer"))) return read.error();
  return queue.Submit(target, "drawer", escpos::DrawerJob(cfg.WidthDots));
}

Result<Json> TicketMethod(std::string_view params, const config::Config& cfg, queue::JobSubmitter& queue,
                          platform::ImageDecoder& images, platform::Env& files, HeavyWork& work) {
  Result<Json> v = ParseParams(params);
  if (!v.ok()) return v.error();
  return TicketMethodOfJson(v.value(), cfg, queue, images, files, work);
}

Result<Json> TicketMethodOfJson(const Json& params, const config::Config& cfg, queue::JobSubmitter& queue,
                                platform::ImageDecoder& images, platform::Env& files, HeavyWork& work) {
  Result<escpos::TicketParams> p = escpos::DecodeTicketParams(params);
  if (!p.ok()) return p.error();
  escpos::TicketEnv env{images, files};
  env.width_dots = cfg.WidthDots;
  env.logo_path = cfg.Logo;
  // Optional, so that a ticket without pictures never waits for a slot and one with them can give
  // it back early.
  std::optional<Result<HeavyWork::Slot>> slot;
  if (escpos::HasPictures(p.value(), env)) {
    slot.emplace(work.Enter());
    if (!slot->ok()) return slot->error();
  }
  Result<std::string> ticket = escpos::BuildTicket(p.value(), env);
  // The slot covers the build alone; without this it would be held while the job is queued too.
  slot.reset();
  // The ticket is passed on as a Result, so an error from the build travels with it instead of
  // being unwrapped here.
  return SubmitCopies(queue, p->Printer, p->Job, std::move(ticket), p->Copies);
}

void AddPrintMethods(MethodTable& table, const config::Config& cfg, queue::JobSubmitter& queue,
                     platform::ImageDecoder& images, platform::Env& files, HeavyWork& work) {
  table.Add("print", [&queue](Connection&, std::string_view params) { return PrintMethod(params, queue); });
  table.Add("openDrawer", [&cfg, &queue](Connection&, std::string_view params) {
    return OpenDrawerMethod(params, cfg, queue);
  });
  table.Add("ticket", [&cfg, &queue, &images, &files, &work](Connection&, std::string_view params) {
    return TicketMethod(params, cfg, queue, images, files, work);
  });
}

}  // namespace corvane::server

#include "server/dispatcher.h"

#include <new>
#include <stdexcept>

#include "util/version.h"

namespace corvane::server {
namespace {

// The getVersion result for the bound port.
Json VersionResult(int port) {
  Json v = Json::object();
  v["name"] = kAppName;
  v["version"] = kAppVersion;
  v["port"] = port;
  v["features"] =
      Json::array({"raw", "ticket", "html", "image", "queue", "status", "signed-auth", "preview"});
  return v;
}

}  // namespace

Dispatcher::Dispatcher(const MethodTable& methods, GateFn gate, const MethodTable& ungated,
                       platform::Logger& log)
    : methods_(methods), gate_(std::move(gate)), ungated_(ungated), log_(log) {
  SetPort(0);
}

void Dispatcher::SetPort(int port) { version_text_ = DumpCompact(VersionResult(port)); }

bool Dispatcher::AnswersAtOnce(std::string_view call) { return call == "getVersion"; }

Result<Json> Dispatcher::Handle(Connection& conn, std::string_view call, std::string_view params) const {
  if (const MethodFn* open = ungated_.Find(call)) return (*open)(conn, params);
  if (Status st = gate_(conn); !st.ok()) return st.error();
  const MethodFn* fn = methods_.Find(call);
  if (fn == nullptr) return MakeError("método desconocido: " + std::string(call));
  return (*fn)(conn, params);
}

Result<Json> Dispatcher::HandleWithin(Connection& conn, std::string_view call,
                                      std::string_view params) const {
  try {
    return Handle(conn, call, params);
  } catch (const std::bad_alloc&) {
    // A request too large for the memory left fails alone; the agent goes on.
    return MakeError(kOutOfMemory);
  } catch (const std::length_error&) {
    return MakeError(kOutOfMemory);
  }
}

std::string Dispatcher::Serve(Connection& conn, const Request& req) const {
  // The most frequent call, and the one pages poll: no JSON is built for it.
  if (AnswersAtOnce(req.call)) return ResultReplyText(req.id, version_text_);
  Result<Json> r = HandleWithin(conn, req.call, req.params);
  if (r.ok()) return ResultReply(req.id, r.value());
  // Both values come from the page: escaped and capped, so that a page can
  // neither forge log lines nor fill the disk through the log.
  log_.Line(platform::LogSafe(req.call) + " -> error: " + platform::LogSafe(r.error().message));
  return ErrorReply(req.id, r.error().message);
}

}  // namespace corvane::server

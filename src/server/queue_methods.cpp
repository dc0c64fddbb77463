#include "server/queue_methods.h"

#include <string>

namespace corvane::server {
namespace {

// Reads {"id": string}. Unreadable params, absent ones included, are the JSON
// reader's error; null params give the empty id.
Result<std::string> ReadJobId(std::string_view raw) {
  Result<Json> params = ParseParams(raw);
  if (!params.ok()) return params.error();
  std::string id;
  ObjectDecoder d(params.value(), "params");
  d.String("id", id);
  if (!d.status().ok()) return d.status().error();
  return id;
}

}  // namespace

void AddQueueMethods(MethodTable& table, queue::Queue& queue) {
  table.Add("queue.list", [&queue](Connection&, std::string_view) -> Result<Json> { return queue.List(); });
  table.Add("queue.retry", [&queue](Connection&, std::string_view raw) -> Result<Json> {
    Result<std::string> id = ReadJobId(raw);
    if (!id.ok()) return id.error();
    return Json(queue.RetryNow(id.value()));
  });
  table.Add("queue.cancel", [&queue](Connection&, std::string_view raw) -> Result<Json> {
    Result<std::string> id = ReadJobId(raw);
    if (!id.ok()) return id.error();
    return Json(queue.Cancel(id.value()));
  });
}

}  // namespace corvane::server

// Fuzzes the request envelope of a WebSocket message and the echo of its id
// in both kinds of reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/envelope.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The agent echoes an id without parsing it, so it may be nested past what
// requests are parsed with: the checks here read it without those limits.
const corvane::JsonLimits kUnlimited{SIZE_MAX, SIZE_MAX};

// A reply must be one JSON object and a line feed that starts with the id
// exactly as the page wrote it (compacted), so the page can match it.
void CheckReply(const std::string& reply, const std::string& id, const corvane::Json& id_value) {
  Check(!reply.empty() && reply.back() == '\n');
  Check(reply.starts_with("{\"id\":" + id + ","));
  corvane::Result<corvane::Json> parsed =
      corvane::ParseJson(std::string_view(reply).substr(0, reply.size() - 1), kUnlimited);
  Check(parsed.ok() && parsed.value().is_object());
  Check(parsed.value().contains("id") && parsed.value()["id"] == id_value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  corvane::Result<corvane::server::Request> r = corvane::server::DecodeRequest(message);
  if (!r.ok()) {
    Check(!r.error().message.empty());
    return 0;
  }
  const corvane::server::Request& req = r.value();
  // The id is kept as the page's JSON text, without the white space.
  corvane::Result<corvane::Json> id = corvane::ParseJson(req.id, kUnlimited);
  Check(id.ok());
  if (!req.params.empty()) {
    // Well formed, so only the parser's limits may refuse it.
    corvane::Result<corvane::Json> params = corvane::ParseJson(req.params);
    Check(params.ok() || params.error().message.starts_with("json: demasiados"));
  }
  CheckReply(corvane::server::ErrorReply(req.id, req.call), req.id, id.value());
  CheckReply(corvane::server::ResultReply(req.id, corvane::Json(req.call)), req.id, id.value());
  CheckReply(corvane::server::ResultReplyText(req.id, "[]"), req.id, id.value());
  return 0;
}

/*
 * Decodes requests with little parsing and builds replies by joining text. Only call is parsed
 * into a value; params stays a view into the message and id stays JSON text, which the reply
 * functions paste back as it is.
 */
#include "server/envelope.h"

namespace corvane::server {

Result<Request> DecodeRequest(std::string_view message) {
  Result<std::string_view> first = FirstJsonValue(message);
  if (!first.ok()) return first.error();
  const std::string_view value = first.value();
  Request req;
  // The defaults stand: id "null", no call and no params.
  if (value == "null") return req;
  if (value.front() != '{') return MakeError("json: el mensaje no es un objeto");
  // The loop runs to the end so that later members overwrite earlier ones: {"id":1,"ID":2} gives
  // id 2.
  for (const RawMember& m : RawObjectMembers(value)) {
    if (KeyEquals(m.key, "id")) {
      req.id = CompactRawJson(m.raw);
    } else if (KeyEquals(m.key, "params")) {
      req.params = m.raw;
    } else if (KeyEquals(m.key, "call")) {
      if (m.raw == "null") {
        // Clears what an earlier call member may have set.
        req.call.clear();
      } else if (m.raw.front() == '"') {
        Result<Json> call = ParseJson(m.raw);
        if (!call.ok()) return call.error();
        req.call = call.value().get<std::string>();
      } else {
        return MakeError("json: call no es una cadena");
      }
    }
  }
  return req;
}

Result<Request> DecodeRequest(std::shared_ptr<const std::string> message) {
  Result<Request> req = DecodeRequest(std::string_view(*message));
  // Moving the pointer leaves the string in place, so params stays valid.
  if (req.ok()) req.value().message = std::move(message);
  return req;
}

std::string ResultReply(const std::string& id, const Json& result) {
  return ResultReplyText(id, DumpCompact(result));
}

std::string ResultReplyText(const std::string& id, std::string_view result) {
  std::string out;
  // The fixed text takes 6 + 10 + 2 = 18 bytes, so 20 spares a reallocation.
  out.reserve(id.size() + result.size() + 20);
  out += "{\"id\":";
  out += id;
  out += ",\"result\":";
  out += result;
  out += "}\n";
  return out;
}

std::string ErrorReply(const std::string& id, const std::string& message) {
  std::string out = "{\"id\":";
  out += id;
  out += ",\"error\":";
  out += DumpCompact(Json(message));
  out += "}\n";
  return out;
}

}  // namespace corvane::server

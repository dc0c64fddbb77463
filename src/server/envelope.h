// The request envelope of a WebSocket message, and the reply to it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/result.h"

namespace corvane::server {

struct Request {
  std::string id = "null";  // the id as compact JSON text; "null" when absent
  std::string call;         // the method name; empty when null or absent
  // The raw JSON text of params, empty when absent. It lies inside the
  // message, which is not copied: a message may be 32 MiB.
  std::string_view params;
  // Keeps the message params lies in, when the request owns it.
  std::shared_ptr<const std::string> message;
};

// Decodes the first JSON value of a message. Fails (and the connection ends)
// when the message is empty or not JSON, when the value is neither an object
// nor null, or when call is neither a string nor null. Member names match
// without regard to letter case; the last of equal names wins. The request's
// params lie in message, which must outlive it.
Result<Request> DecodeRequest(std::string_view message);
// The same, the request keeping the message.
Result<Request> DecodeRequest(std::shared_ptr<const std::string> message);

// {"id":<id>,"result":<result>} and a line feed.
std::string ResultReply(const std::string& id, const Json& result);
// The same for a result already written as compact JSON text.
std::string ResultReplyText(const std::string& id, std::string_view result);
// {"id":<id>,"error":"<message>"} and a line feed.
std::string ErrorReply(const std::string& id, const std::string& message);

}  // namespace corvane::server

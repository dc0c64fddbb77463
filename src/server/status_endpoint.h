// GET /status: how a page recognises the agent and learns its version and port.
#pragma once

#include <string>
#include <string_view>

namespace corvane::server {

// True for the path /status exactly, with or without a query string.
bool IsStatusTarget(std::string_view target);

// The status document: {"name":"Corvane","port":N,"version":"2.0.0"} and a line feed.
std::string StatusBody(int port);

}  // namespace corvane::server

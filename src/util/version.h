// The agent's name and version, as pages and people see them.
#pragma once

namespace corvane {

inline constexpr const char kAppName[] = "Corvane";
inline constexpr const char kAppVersion[] = "2.0.0";

}  // namespace corvane

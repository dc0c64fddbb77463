// Telling the first start after an install or an upgrade from the others.
#pragma once

#include <string>

#include "platform/env.h"

namespace corvane::app {

// The data folder's file naming the version of the agent that last started.
inline constexpr char kStartedVersionFile[] = "version.txt";

// Whether this is the first start of this version with data_dir: true when
// the file names another version or is missing, and then it is written with
// this one. The Windows setup removes it, so that the start after any install
// counts, even of the same version.
bool FirstStartOfThisVersion(platform::Env& env, const std::string& data_dir);

}  // namespace corvane::app

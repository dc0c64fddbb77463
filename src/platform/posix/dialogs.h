#pragma once

#include <memory>
#include <string>

#include "platform/dialogs.h"
#include "platform/process.h"

namespace corvane::platform {

// Boxes shown by zenity, found in PATH at each call. A missing zenity, or one
// that cannot show a box (no display), leaves a question unanswered.
std::unique_ptr<Dialogs> MakeZenityDialogs(ProcessRunner& runner);

// What zenity's exit status and output (its standard error with it) say of a
// question: 0 Yes, 1 No unless GTK found no display, anything else no box.
Answer ZenityAnswer(int exit_code, const std::string& output);

}  // namespace corvane::platform

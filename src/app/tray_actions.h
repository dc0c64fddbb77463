// What the tray's entries do and the texts they show.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "config/config.h"
#include "platform/image_decoder.h"
#include "platform/spooler.h"
#include "queue/submitter.h"
#include "util/json.h"

namespace corvane::app {

// The queue status entry's title for n live jobs.
std::string QueueTitle(std::size_t pending);

// Builds the test ticket, submits it to the default printer and returns the
// job's summary once its first attempt ended or the submit wait ran out. A
// ticket that cannot be built, or that the queue refuses, is not queued: its
// summary has the state "failed" and the reason as its error.
Json TestTicket(const config::Config& cfg, platform::ImageDecoder& images, platform::Env& files,
                queue::JobSubmitter& queue);

// The box to show after a test ticket: none when it printed, why it did not
// when it failed, and that it waits in the queue otherwise.
std::optional<std::string> TestTicketNotice(const Json& summary);

// One line per spooler printer with its state, or why there is none.
std::string StatusReport(platform::Spooler& spooler);

// The question asked before a site's permission is forgotten.
std::string RemoveSiteQuestion(const std::string& origin);

// A site entry's title: its mark and the origin.
std::string SiteTitle(const std::string& origin, bool allowed);

}  // namespace corvane::app

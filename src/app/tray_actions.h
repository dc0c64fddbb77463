// What the tray's entries do and the texts they show.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "config/config.h"
#include "platform/image_decoder.h"
#include "platform/spooler.h"
#include "queue/job_control.h"
#include "queue/submitter.h"
#include "util/json.h"
#include "util/time.h"

namespace corvane::app {

// The notification of the first start after an install or an upgrade.
std::string ReadyNotice(int port);

// The queue status entry's title for n live jobs.
std::string QueueTitle(std::size_t pending);

// Builds the test ticket, submits it to the default printer and returns the
// job's summary once its first attempt ended or the submit wait ran out. A
// ticket that cannot be built, or that the queue refuses, is not queued: its
// summary has the state "failed" and the reason as its error.
Json TestTicket(const config::Config& cfg, platform::ImageDecoder& images, platform::Env& files,
                queue::JobSubmitter& queue);

// The notification after a test ticket sent to printer (the default
// printer's name): that it printed, why it did not when it failed, and that it
// waits in the queue otherwise.
std::string TestTicketNotice(const Json& summary, const std::string& printer);

// The printer a job names, as the cashier knows it.
std::string PrinterLabel(const target::PrintTarget& target);

// How long ago, for a person: "hace menos de 1 min", "hace 5 min", "hace 2 h".
std::string AgeText(std::chrono::seconds age);

// A live job's line in the queue's submenu: printer, age and why it waits.
std::string JobRowTitle(const queue::LiveJob& job, const Time& now);

// Whether a job waits because its attempts failed, a retry being under way or not.
bool Failing(const queue::LiveJob& job);

// The icon's tooltip while jobs fail: how many wait to be printed, and why the
// oldest failing one does: "1 trabajo sin imprimir: Caja — sin papel".
std::string FailingTooltip(std::size_t waiting, const queue::LiveJob& oldest_failing);

// One line per spooler printer with its state, or why there is none.
std::string StatusReport(platform::Spooler& spooler);

// The question asked before a site's permission is forgotten.
std::string RemoveSiteQuestion(const std::string& origin);

// A site entry's title: its mark and the origin.
std::string SiteTitle(const std::string& origin, bool allowed);

}  // namespace corvane::app

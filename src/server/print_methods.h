// The methods that print: raw data, the cash drawer, structured tickets.
#pragma once

#include <string_view>

#include "config/config.h"
#include "platform/image_decoder.h"
#include "queue/submitter.h"
#include "server/heavy_work.h"
#include "server/method_table.h"

namespace corvane::server {

// Adds "print", "openDrawer" and "ticket" to table. cfg, queue, images (which
// decodes tickets' pictures), files (which reads the logo) and work must
// outlive the table.
void AddPrintMethods(MethodTable& table, const config::Config& cfg, queue::JobSubmitter& queue,
                     platform::ImageDecoder& images, platform::Env& files, HeavyWork& work);

// print: the pieces of `data` decoded and joined, repeated for `copies`, queued
// as one job. Errors: unreadable params, the first piece that does not decode,
// a job over the bounds, the queue's refusal; nothing is queued then.
Result<Json> PrintMethod(std::string_view params, queue::JobSubmitter& queue);
// The same with params already parsed.
Result<Json> PrintMethodOfJson(const Json& params, queue::JobSubmitter& queue);

// openDrawer: the 10-byte drawer pulse queued as "drawer" for the printer read
// from params; unreadable params leave the default printer. Fails only when
// the queue refuses the job.
Result<Json> OpenDrawerMethod(std::string_view params, const config::Config& cfg, queue::JobSubmitter& queue);
Result<Json> OpenDrawerMethodOfJson(const Json& params, const config::Config& cfg,
                                    queue::JobSubmitter& queue);

// ticket: the ticket built from params, repeated for `copies`, queued as one
// job. A ticket with pictures is built in a slot of work. Errors: unreadable params, no slot in time, a
// ticket over the bounds, the queue's refusal; nothing is queued then.
Result<Json> TicketMethod(std::string_view params, const config::Config& cfg, queue::JobSubmitter& queue,
                          platform::ImageDecoder& images, platform::Env& files, HeavyWork& work);
Result<Json> TicketMethodOfJson(const Json& params, const config::Config& cfg, queue::JobSubmitter& queue,
                                platform::ImageDecoder& images, platform::Env& files, HeavyWork& work);

}  // namespace corvane::server

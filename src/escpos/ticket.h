// Structured tickets: parameters, and the whole byte stream of one ticket.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "escpos/ticket_op.h"
#include "platform/env.h"
#include "platform/image_decoder.h"
#include "target/print_target.h"
#include "util/json.h"

namespace corvane::escpos {

// The parameters of a ticket; numbers that are not above 0 mean "the default".
struct TicketParams {
  target::PrintTarget Printer;  // printer
  std::int64_t Width = 0;       // width: characters per line; else dots / 12
  std::int64_t WidthDots = 0;   // widthDots; else the configured width
  std::vector<TicketOp> Lines;  // lines
  bool Logo = false;            // logo: the configured logo first
  bool Cut = false;             // cut: feed and cut at the end
  bool OpenDrawer = false;      // openDrawer: pulse the drawer at the end
  std::int64_t Copies = 0;      // copies
  std::string Job;              // job: the job's name
};

// Reads ticket parameters leniently; the error is the JSON reader's.
Result<TicketParams> DecodeTicketParams(const Json& v);

// What a ticket needs from the running agent.
// Both references must outlive the build.
struct TicketEnv {
  TicketEnv(platform::ImageDecoder& images, platform::Env& files) : images(images), files(files) {}
  platform::ImageDecoder& images;  // decodes pictures and the logo
  platform::Env& files;            // reads the logo
  std::int64_t width_dots = 576;   // the configured printable width
  std::string logo_path;           // the configured logo file; empty: none
};

// Whether building the ticket decodes pictures: a logo asked for and
// configured, or an image operation.
bool HasPictures(const TicketParams& params, const TicketEnv& env);

// The whole ticket: initialisation, the logo when asked for and readable, each
// operation, the drawer pulse, then feed and cut. Pictures that cannot be read
// are left out. Fails only when a bound of escpos/limits.h is passed (the width
// in characters or dots, or the size of the job).
Result<std::string> BuildTicket(const TicketParams& params, const TicketEnv& env);

}  // namespace corvane::escpos

// The tray's test ticket.
#pragma once

#include "escpos/ticket.h"

namespace corvane::escpos {

// The address the test ticket's QR code carries.
inline constexpr char kTestTicketUrl[] = "https://corvane.example/";

// Ten fixed operations on the default printer, cut at the end, one copy, with
// the character width following the configured dot width.
TicketParams TestTicketParams();

}  // namespace corvane::escpos

// The queue's WebSocket methods: queue.list, queue.retry and queue.cancel.
#pragma once

#include "queue/queue.h"
#include "server/method_table.h"

namespace corvane::server {

// Adds the three methods, which act on queue (it must outlive the table).
void AddQueueMethods(MethodTable& table, queue::Queue& queue);

}  // namespace corvane::server

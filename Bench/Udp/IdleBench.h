#pragma once

namespace Corvane::Bench {

// Memory of idle connections: `clients` clients connect to one server, `batch` at a time with
// 50 ms between batches (all at once when `batch` >= `clients`), and stay idle (pings only) for
// `settleSeconds`; the server runs in a child process so that only its memory counts.
// Prints, for Corvane, Server::MemoryBytes per connection and the server's RSS growth per
// connection, for ENet its RSS growth per connection (its preallocated peer table included),
// and the ratios against ENet and against the 1 KB target.
int RunIdleBench(int clients, int batch, double settleSeconds);

}  // namespace Corvane::Bench

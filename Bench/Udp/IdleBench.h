#pragma once

namespace Corvane::Bench {

// Memory of idle connections: `clients` clients connect to one server, `batch` at a time with
// 50 ms between batches (all at once when `batch` >= `clients`), and stay idle (pings only) for
// `settleSeconds`; the server runs in a child process so that only its memory counts.
// Prints, for Corvane, Server::MemoryBytes per connection and the server's RSS growth per
// connection, for ENet its RSS growth per connection (its preallocated peer table included),
// and the ratios against ENet and against the 1 KB target.
int RunIdleBench(int clients, int batch, double settleSeconds);

// What the server's child process reports once the clients are connected and idle; -1 where not
// measured.
struct IdleFigures {
    double rssPerConnection = -1;
    double accountedPerConnection = -1;  // the server's own count (Corvane only)
    double connections = 0;
    // Bytes the allocator hands out (without its free chunks), per connection: what RSS adds on
    // top of it is free memory the heap keeps from a busier moment.
    double heapInUsePerConnection = -1;
};

// The two measurements RunIdleBench prints, for other benchmarks to reuse.
IdleFigures CorvaneIdle(int clients, int batch, double settleSeconds);
IdleFigures EnetIdle(int clients, int batch, double settleSeconds);

}  // namespace Corvane::Bench

#pragma once
#include <vector>

namespace Corvane::Bench {

// The server's sending at N clients: N clients in a child process connect to one server, which
// runs 30 ticks a second; each tick it reads, sends every client a state of two reliable
// messages (200 and 900 bytes) and one unreliable one (100 bytes), and flushes. Measured on the
// server's own thread per tick: CPU time, send system calls, datagrams, and how many datagrams
// each session's flush used against the fewest its bytes allow. Run with the server sending one
// system call per datagram and with a tick's datagrams batched; prints the ratios of the two.
int RunTickBench(const std::vector<int>& clientCounts, double seconds);

}  // namespace Corvane::Bench

#pragma once

namespace Corvane::Bench {

// The server under attack and at rest, printed as "ratio ..." and figure lines:
// - flood: a legitimate client's reliable echo p99 while `blasters` threads send junk datagrams
//   as fast as they can, against the same with no flood;
// - handshake flood: well-formed handshakes as fast as `blasters` / 2 threads can send them
//   while 20 new clients connect: clients admitted within 2 s, the rate sent and answered, and
//   the server's RSS growth (the server in a child process);
// - memory: server RSS per spoofed handshake (none is kept) and per idle connection (`idle`
//   clients, the server in a child process so only its memory counts), ENet's in the same run;
// - amplification: bytes the server sends per byte received from a silent spoofed source.
int RunHardeningBench(double floodSeconds, int idle, int blasters);

}  // namespace Corvane::Bench

#pragma once

namespace Corvane::Bench {

// The server under attack and at rest, printed as "ratio ..." and figure lines:
// - flood: a legitimate client's reliable echo p99 while `blasters` threads send junk datagrams
//   as fast as they can, against the same with no flood;
// - memory: server RSS per pending peer (spoofed handshakes) and per idle connection (`idle`
//   clients, the server in a child process so only its memory counts), ENet's in the same run;
// - amplification: bytes the server sends per byte received from a silent spoofed source.
int RunHardeningBench(double floodSeconds, int idle, int blasters);

}  // namespace Corvane::Bench

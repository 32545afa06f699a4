#pragma once
// WriterQueue: a first-in first-out queue of owned writers, the batchers' queue of batches. It is
// the one ring type (Udp::Ring), so steady traffic through a batcher allocates nothing.
#include <corvane/net/wire/NetworkWriter.h>
#include <corvane/udp/Ring.h>

namespace Corvane::Net {

using WriterQueue = Udp::Ring<NetworkWriter>;

}  // namespace Corvane::Net

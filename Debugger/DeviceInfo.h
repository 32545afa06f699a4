#pragma once
// DeviceInfo: true facts of this machine and process for the debugger's information tabs, read
// from the kernel (/proc, /sys, uname) and the C++ heap. Nothing here sends anything anywhere:
// network reachability is read from the routing table.
#include <cstdint>
#include <string>

namespace Corvane {

/// How the machine reaches other networks.
enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

/// The five memory figures in bytes. The engine's profiler figures map to: total = the process's
/// resident memory; allocated = its private resident memory (heap, stacks, anonymous maps);
/// unused reserved = heap bytes the allocator holds but has not handed out; heap size and heap
/// used = the C++ heap held from the kernel and the part of it in use.
struct MemoryFigures {
    std::int64_t totalReserved = 0;
    std::int64_t totalAllocated = 0;
    std::int64_t totalUnusedReserved = 0;
    std::int64_t heapSize = 0;
    std::int64_t heapUsed = 0;
};

class DeviceInfo {
public:
    /// "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0 x86_64)".
    static std::string operatingSystem();
    static int systemMemoryMB();
    static std::string processorType();
    static int processorCount();
    static std::string deviceModel();
    static std::string deviceName();
    /// "Desktop" (a handheld build would say "Handheld").
    static std::string deviceType();
    /// A stable identifier of this machine for this application: an HMAC of the machine id keyed
    /// by the application, so that the machine id itself is never shown.
    static std::string deviceUniqueIdentifier(const std::string& applicationId);

    static MemoryFigures memory();
    /// Gives the heap's free memory back to the kernel (the "collect" of a native heap).
    static void CollectHeap();

    static NetworkReachability internetReachability();
};

}  // namespace Corvane

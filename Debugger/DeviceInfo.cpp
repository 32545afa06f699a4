/*
 * Gathers facts about the machine and the process from small kernel text files, libc calls and the
 * allocator's statistics. Two readers carry most of it: ReadFirstLine for files holding a single
 * value and FindValue for files of key and value lines, with KilobytesOf converting the latter's
 * sizes to bytes. Both return an empty string when a file cannot be read, and the callers turn
 * that into a fallback text, another source or zero. No state is kept between calls, so each query
 * reads its sources again.
 */
#include <corvane/debugger/DeviceInfo.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <malloc.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace Corvane {
namespace {

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    // If the file could not be opened, getline leaves the line empty, which callers take as "no
    // value".
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

/// The value of "key: value" (or "key=value") lines of a kernel or os-release file.
std::string FindValue(const std::string& path, const std::string& key, char separator) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with(key)) continue;
        // The search starts behind the key, and only blanks may stand between key and separator.
        // "model name" thus matches "model name\t: X", but a longer key that merely begins with
        // the same letters is skipped.
        auto at = line.find(separator, key.size());
        if (at == std::string::npos) continue;
        std::string before = line.substr(key.size(), at - key.size());
        if (before.find_first_not_of(" \t") != std::string::npos) continue;
        std::string value = line.substr(at + 1);
        // Quotes are stripped along with blanks because os-release values may be quoted. The first
        // matching line wins, which suits /proc/cpuinfo, where the model is repeated for each
        // processor.
        const auto first = value.find_first_not_of(" \t\"");
        const auto last = value.find_last_not_of(" \t\"");
        return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
    }
    return {};
}

std::int64_t KilobytesOf(const std::string& path, const std::string& key) {
    const std::string value = FindValue(path, key, ':');
    try {
        // stoll stops at the unit, so "2048 kB" gives 2048 * 1024 = 2097152 bytes. A missing key
        // gives 0, and text that is no number throws and also ends as 0.
        return value.empty() ? 0 : std::stoll(value) * 1024;
    } catch (...) {
        return 0;
    }
}

}  // namespace

std::string DeviceInfo::operatingSystem() {
    std::string name = FindValue("/etc/os-release", "PRETTY_NAME", '=');
    utsname uts{};
    if (uname(&uts) == 0) {
        std::string kernel = std::string(uts.sysname) + " " + uts.release + " " + uts.machine;
        // The kernel text goes in brackets behind the distribution's name, or stands alone when
        // os-release has none.
        name = name.empty() ? kernel : name + " (" + kernel + ")";
    }
    return name.empty() ? "Linux" : name;
}

// Bytes are divided down to whole mebibytes, rounding down: 16384000 kB becomes 16000.
int DeviceInfo::systemMemoryMB() { return static_cast<int>(KilobytesOf("/proc/meminfo", "MemTotal") / (1024 * 1024)); }

std::string DeviceInfo::processorType() {
    std::string model = FindValue("/proc/cpuinfo", "model name", ':');
    // Some ARM kernels give no "model name" but a "Hardware" line; failing both, the architecture
    // from uname is used, such as "x86_64".
    if (model.empty()) model = FindValue("/proc/cpuinfo", "Hardware", ':');
    if (model.empty()) {
        utsname uts{};
        if (uname(&uts) == 0) model = uts.machine;
    }
    return model;
}

int DeviceInfo::processorCount() {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online > 0) return static_cast<int>(online);
    // Reached when sysconf reports an error; hardware_concurrency may itself return 0 when the
    // count is unknown.
    return static_cast<int>(std::thread::hardware_concurrency());
}

std::string DeviceInfo::deviceModel() {
    std::string vendor = ReadFirstLine("/sys/devices/virtual/dmi/id/sys_vendor");
    std::string product = ReadFirstLine("/sys/devices/virtual/dmi/id/product_name");
    std::string model = vendor.empty() ? product : (product.empty() ? vendor : vendor + " " + product);
    return model.empty() ? "PC" : model;
}

std::string DeviceInfo::deviceName() {
    char host[256] = {};
    // The last byte is held back and stays zero, since a truncated host name need not be
    // terminated.
    if (gethostname(host, sizeof host - 1) != 0 || !host[0]) return "localhost";
    return host;
}

std::string DeviceInfo::deviceType() { return "Desktop"; }

std::string DeviceInfo::deviceUniqueIdentifier(const std::string& applicationId) {
    const std::string machine = ReadFirstLine("/etc/machine-id");
    if (machine.empty()) return "n/a";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The machine id is the HMAC key and the application id the message, so the same machine gives
    // different identifiers to different applications. Changing either input or the cut below
    // changes identifiers already handed out.
    if (!HMAC(EVP_sha256(), machine.data(), static_cast<int>(machine.size()),
              reinterpret_cast<const unsigned char*>(applicationId.data()), applicationId.size(), digest, &length))
        return "n/a";
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Only the first 16 of the 32 digest bytes are used, giving 32 hex digits; a byte of 0xA7
    // becomes "a7".
    for (unsigned int i = 0; i < length && i < 16; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

MemoryFigures DeviceInfo::memory() {
    MemoryFigures figures;
    figures.totalReserved = KilobytesOf("/proc/self/status", "VmRSS");
    figures.totalAllocated = KilobytesOf("/proc/self/status", "RssAnon");
    const struct mallinfo2 heap = mallinfo2();
    figures.totalUnusedReserved = static_cast<std::int64_t>(heap.fordblks);
    // Blocks mapped directly with mmap are not part of arena. They are wholly in use, so hblkhd is
    // added to both the size and the used figure.
    figures.heapSize = static_cast<std::int64_t>(heap.arena + heap.hblkhd);
    figures.heapUsed = static_cast<std::int64_t>(heap.uordblks + heap.hblkhd);
    return figures;
}

void DeviceInfo::CollectHeap() { malloc_trim(0); }

NetworkReachability DeviceInfo::internetReachability() {
    // A default route (destination 0.0.0.0 or ::/0) through an interface that is up; mobile
    // broadband interfaces count as the carrier's data network, everything else as a LAN.
    auto kind = [](const std::string& interface) {
        const bool carrier = interface.starts_with("wwan") || interface.starts_with("rmnet") ||
                             interface.starts_with("ppp") || interface.starts_with("ccmni");
        return carrier ? NetworkReachability::ReachableViaCarrierDataNetwork
                       : NetworkReachability::ReachableViaLocalAreaNetwork;
    };
    auto up = [](const std::string& interface) {
        const std::string state = ReadFirstLine("/sys/class/net/" + interface + "/operstate");
        // Some interfaces, such as tunnels, report "unknown" while working, so that state counts
        // as up.
        return state == "up" || state == "unknown";
    };
    std::ifstream v4("/proc/net/route");
    std::string line;
    std::getline(v4, line);  // header
    while (std::getline(v4, line)) {
        std::istringstream fields(line);
        std::string interface, destination;
        fields >> interface >> destination;
        // The first usable default route decides the answer, and IPv4 routes are tried before IPv6
        // ones.
        if (destination == "00000000" && interface != "lo" && up(interface)) return kind(interface);
    }
    std::ifstream v6("/proc/net/ipv6_route");
    while (std::getline(v6, line)) {
        std::istringstream fields(line);
        std::string destination, prefix, rest, interface;
        fields >> destination >> prefix;
        // Skips source, source prefix, next hop, metric, reference count, use count and flags,
        // which stand between the destination prefix and the interface name.
        for (int i = 0; i < 7 && fields >> rest; ++i) {
        }
        fields >> interface;
        if (destination == std::string(32, '0') && prefix == "00" && interface != "lo" && !interface.empty() &&
            up(interface))
            return kind(interface);
    }
    return NetworkReachability::NotReachable;
}

}  // namespace Corvane

/*
 * Small services for the rest of the library: monotonic time, random bytes and cookies, payload
 * limits and host name lookup. Cookies are built on the random source, and lookup turns the
 * system's address list into endpoints, logging the cause when it finds none.
 */
#include <corvane/udp/Helper.h>

#include <netdb.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>

#include <corvane/udp/Log.h>

namespace Corvane::Udp {

std::uint64_t Helper::SteadyMs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void Helper::SecureRandom(void* target, std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(target);
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked, so the loop continues behind what is already
    // filled; an interrupted call is simply repeated.
    while (filled < size) {
        const ssize_t got = getrandom(bytes + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // No kernel source: the device file is the same generator.
            std::ifstream device("/dev/urandom", std::ios::binary);
            device.read(reinterpret_cast<char*>(bytes + filled), static_cast<std::streamsize>(size - filled));
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
}

std::string Helper::ExceptionText() {
    try {
        // Rethrows the exception being handled to learn its type, so this may only be called from
        // inside a catch block; elsewhere the bare throw ends the program.
        throw;
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "unknown exception";
    }
}

std::int32_t Helper::GenerateCookie() {
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    SecureRandom(bytes, sizeof(bytes));
    std::uint32_t raw = 0;
    (void)Decode32U(ByteSegment(bytes), 0, raw);  // four bytes of our own
    auto value = static_cast<std::int32_t>(raw);
    // Makes the value non-negative, -5 becoming 5. INT32_MIN stays as it is, because its negation
    // does not fit in 32 bits and would overflow.
    if (value < 0 && value != INT32_MIN) value = -value;
    return value;
}

std::int32_t Helper::UnreliableSize(std::int32_t maxTransferUnit) { return maxTransferUnit - METADATA_BYTES; }

std::int32_t Helper::ReliableSize(std::int32_t maxTransferUnit, std::uint32_t receivePacketSize) {
    const auto window = static_cast<std::int32_t>(std::min<std::uint32_t>(receivePacketSize, 255));
    // For a transfer unit of 1200 and a window of 128: 1171 * 127 - 1 = 148716 bytes. Windows
    // above 255 count as 255.
    return (maxTransferUnit - 29) * (window - 1) - 1;
}

bool Helper::TryGetAddress(const std::string& host, std::vector<EndPoint>& addresses) {
    addresses.clear();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, the lookup may list the same address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    const int code = getaddrinfo(host.c_str(), nullptr, &hints, &result);
    if (code != 0) {
        // EAI_SYSTEM means the actual cause is in errno; other codes have their own text.
        const std::string reason = code == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(code);
        LogLine::Error("无法解析主机地址：" + host + "\n" + reason);
        return false;
    }
    for (addrinfo* entry = result; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
        addresses.emplace_back(entry->ai_addr, entry->ai_addrlen);
    }
    // The endpoints hold their own copies of the addresses, so the list can be released here.
    freeaddrinfo(result);
    if (addresses.empty()) {
        LogLine::Error("无法解析主机地址：" + host + "\n" + "no address");
        return false;
    }
    return true;
}

}  // namespace Corvane::Udp

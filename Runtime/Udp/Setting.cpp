#include <corvane/udp/Setting.h>

#include <string>

#include <corvane/udp/Helper.h>
#include <corvane/udp/Log.h>

namespace Corvane::Udp {

namespace {

// Replaces `field` by `fallback` when `valid` is false, with one error line naming the rule.
template <typename T>
void Check(T& field, T fallback, bool valid, const char* name, const char* rule) {
    if (valid) return;
    LogLine::Error(std::string("设置 ") + name + " = " + std::to_string(field) + " 无效（" + rule + "），改用默认值 " +
                   std::to_string(fallback) + "。");
    field = fallback;
}

}  // namespace

Setting Setting::Validated() const {
    const Setting defaults;
    Setting s = *this;
    Check(s.sendBufferSize, defaults.sendBufferSize, s.sendBufferSize > 0, "sendBufferSize", "> 0");
    Check(s.receiveBufferSize, defaults.receiveBufferSize, s.receiveBufferSize > 0, "receiveBufferSize", "> 0");
    // The ARQ layer needs 50 bytes per datagram after the 5-byte prefix; UDP carries at most 65507.
    Check(s.maxTransferUnit, defaults.maxTransferUnit, s.maxTransferUnit >= 64 && s.maxTransferUnit <= 65507,
          "maxTransferUnit", "64..65507");
    // A silence limit shorter than two pings would end healthy idle connections.
    Check(s.timeout, defaults.timeout, s.timeout >= 2 * static_cast<std::int32_t>(Helper::PING_INTERVAL_MS), "timeout",
          ">= 2000 ms");
    // The largest reliable message has 254 fragments (its size rule caps the window at 255): a
    // smaller window can never hold it, so a default peer's large messages would stall forever.
    Check(s.receivePacketSize, defaults.receivePacketSize, s.receivePacketSize >= 256 && s.receivePacketSize <= 65535,
          "receivePacketSize", "256..65535 segments");
    Check(s.sendPacketSize, defaults.sendPacketSize, s.sendPacketSize >= 1 && s.sendPacketSize <= 65535,
          "sendPacketSize", "1..65535 segments");
    Check(s.interval, defaults.interval, s.interval >= 10 && s.interval <= 5000, "interval", "10..5000 ms");
    Check(s.maxConnections, defaults.maxConnections, s.maxConnections > 0, "maxConnections", "> 0");
    // Shorter than a slow round trip plus a frame, a client could not prove its answer in time.
    Check(s.cookieSlotMs, defaults.cookieSlotMs, s.cookieSlotMs >= 1000 && s.cookieSlotMs <= 600000, "cookieSlotMs",
          "1000..600000 ms");
    Check(s.receiveBudget, defaults.receiveBudget, s.receiveBudget > 0, "receiveBudget", "> 0");
    Check(s.redundantSizeLimit, defaults.redundantSizeLimit,
          s.redundantSizeLimit >= 1 && s.redundantSizeLimit <= s.maxTransferUnit, "redundantSizeLimit",
          "1..maxTransferUnit bytes");
    Check(s.redundantDelayMs, defaults.redundantDelayMs, s.redundantDelayMs >= 0 && s.redundantDelayMs <= 5000,
          "redundantDelayMs", "0..5000 ms");
    Check(s.redundantCopies, defaults.redundantCopies, s.redundantCopies >= 1 && s.redundantCopies <= 3,
          "redundantCopies", "1..3");
    return s;
}

}  // namespace Corvane::Udp

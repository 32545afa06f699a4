#pragma once
// DiscoveryDatagram: the two datagrams of LAN discovery, little-endian, written and read with the
// network codecs. A request is the 64-bit handshake number alone (8 bytes); an answer is the
// handshake number, the server's address as text (string codec, its null form when absent) and
// the server id (64 bits). Bytes on the discovery port come from anyone: the readers check
// everything and answer "not ours" instead of throwing.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <corvane/net/managers/NetworkDiscovery.h>

namespace Corvane::Net {

class DiscoveryDatagram {
public:
    /// A request is the 8-byte handshake number alone.
    static constexpr std::size_t REQUEST_BYTES = 8;
    /// The largest answer sent for a request, on the wire (IPv4 and UDP headers included) at most
    /// this many times the request: discovery must never amplify spoofed traffic.
    static constexpr std::size_t MAX_AMPLIFICATION = 4;
    /// IPv4 (20) and UDP (8) headers, which count towards what a datagram costs on the wire.
    static constexpr std::size_t IP_UDP_HEADER_BYTES = 28;
    static constexpr std::size_t MAX_RESPONSE_BYTES =
        (REQUEST_BYTES + IP_UDP_HEADER_BYTES) * MAX_AMPLIFICATION - IP_UDP_HEADER_BYTES;

    static std::vector<std::uint8_t> WriteRequest(std::int64_t handshake);
    /// Whether `datagram` is a request with this handshake number (exactly the 8 bytes).
    static bool IsRequest(std::span<const std::uint8_t> datagram, std::int64_t handshake);

    /// The answer's bytes; none when they would exceed MAX_RESPONSE_BYTES.
    static std::optional<std::vector<std::uint8_t>> WriteResponse(std::int64_t handshake,
                                                                  const NetworkDiscovery::ServerResponse& response);
    /// The answer in `datagram` when it carries this handshake number, a well-formed address with
    /// a host, and the server id; none otherwise. Bytes after the server id are ignored.
    static std::optional<NetworkDiscovery::ServerResponse> ReadResponse(std::span<const std::uint8_t> datagram,
                                                                        std::int64_t handshake);

    /// `uri` with its host replaced by `host` (scheme, user part, port, path, query kept); none
    /// when the URI has no host part ("scheme:rest" without "//").
    static std::optional<Uri> ReplaceHost(const Uri& uri, const std::string& host);
};

}  // namespace Corvane::Net

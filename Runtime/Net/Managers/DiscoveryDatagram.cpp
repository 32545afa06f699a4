/*
 * Encodes and decodes the LAN discovery datagrams and swaps the host inside an address. Both kinds
 * begin with the handshake number, which the reading side compares before it uses anything else.
 * Writers fill a NetworkWriter and hand back a copy of its bytes, while readers turn unusable
 * input into false or an empty result. ReplaceHost works on the address text alone and shares no
 * state with the datagram code.
 */
#include <corvane/net/managers/DiscoveryDatagram.h>

#include <exception>

#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/net/wire/NetworkReader.h>
#include <corvane/net/wire/NetworkWriter.h>
#include <corvane/net/wire/StreamExtensions.h>

namespace Corvane::Net {

// The datagrams' message types hold their ids and codec slots like every other message.
CORVANE_NET_REGISTER_MESSAGE(NetworkDiscovery::ServerRequest);
CORVANE_NET_REGISTER_MESSAGE(NetworkDiscovery::ServerResponse);

std::vector<std::uint8_t> DiscoveryDatagram::WriteRequest(std::int64_t handshake) {
    auto writer = NetworkWriter::Pop();
    writer->WriteLong(handshake);  // the request message itself adds no bytes
    const auto bytes = writer->ToArraySegment();
    // The segment is only a view, so its bytes are copied into a vector the caller owns.
    return {bytes.array + bytes.offset, bytes.array + bytes.offset + bytes.count};
}

bool DiscoveryDatagram::IsRequest(std::span<const std::uint8_t> datagram, std::int64_t handshake) {
    // The size is checked first, so the read below has exactly its 8 bytes and needs no handler
    // for running out of data.
    if (datagram.size() != REQUEST_BYTES) return false;
    NetworkReader reader{ArraySegment(datagram)};
    return reader.ReadLong() == handshake;
}

std::optional<std::vector<std::uint8_t>> DiscoveryDatagram::WriteResponse(
    std::int64_t handshake, const NetworkDiscovery::ServerResponse& response) {
    auto writer = NetworkWriter::Pop();
    writer->WriteLong(handshake);
    StreamExtensions::WriteUri(*writer, response.uri);
    writer->WriteLong(response.serverId);
    const auto bytes = writer->ToArraySegment();
    // The limit is (8 + 28) * 4 - 28 = 116 bytes. The handshake and server id take 16 of them,
    // leaving 100 for the encoded address. A longer address yields no answer rather than a cut
    // one.
    if (static_cast<std::size_t>(bytes.count) > MAX_RESPONSE_BYTES) return std::nullopt;
    return std::vector<std::uint8_t>(bytes.array + bytes.offset, bytes.array + bytes.offset + bytes.count);
}

std::optional<NetworkDiscovery::ServerResponse> DiscoveryDatagram::ReadResponse(std::span<const std::uint8_t> datagram,
                                                                                std::int64_t handshake) {
    NetworkReader reader{ArraySegment(datagram)};
    try {
        // Fields are read in the order WriteResponse wrote them. A foreign handshake ends the work
        // before the address is parsed.
        if (reader.ReadLong() != handshake) return std::nullopt;
        NetworkDiscovery::ServerResponse response;
        response.uri = StreamExtensions::ReadUri(reader);
        response.serverId = reader.ReadLong();
        if (!response.uri || response.uri->host().empty()) return std::nullopt;
        return response;
    } catch (const std::exception&) {
        // End of data, bad UTF-8, a malformed address: not an answer.
        return std::nullopt;
    }
}

std::optional<Uri> DiscoveryDatagram::ReplaceHost(const Uri& uri, const std::string& host) {
    const std::string& text = uri.ToString();
    const auto colon = text.find(':');
    if (colon == std::string::npos || text.compare(colon + 1, 2, "//") != 0) return std::nullopt;
    const std::size_t authorityStart = colon + 3;
    std::size_t authorityEnd = text.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos) authorityEnd = text.size();
    std::size_t hostStart = authorityStart;
    // Searching back from the authority's end keeps an '@' in the path or query from being taken
    // for the end of the user part.
    if (const auto at = text.rfind('@', authorityEnd - 1); at != std::string::npos && at >= authorityStart)
        hostStart = at + 1;
    std::size_t hostEnd = authorityEnd;
    // Brackets are handled before the port search, because the colons inside an IPv6 host would
    // otherwise look like a port separator.
    if (hostStart < authorityEnd && text[hostStart] == '[') {
        const auto close = text.find(']', hostStart);
        if (close == std::string::npos || close >= authorityEnd) return std::nullopt;
        hostEnd = close + 1;
    } else if (const auto portColon = text.rfind(':', authorityEnd - 1);
               portColon != std::string::npos && portColon >= hostStart) {
        hostEnd = portColon;
    }
    return Uri(text.substr(0, hostStart) + host + text.substr(hostEnd));
}

}  // namespace Corvane::Net

#pragma once
// WireCodec: framework messages to and from JSON objects, field by field, for corvane-wire.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <corvane/net/wire/NetworkReader.h>
#include <corvane/net/wire/NetworkWriter.h>

namespace WireTool {

/// One batch: the timestamp, then each message as a JSON object, or an error object where
/// decoding had to stop. Returns false when anything was reported.
bool DecodeBatch(Corvane::Net::ArraySegment batch, std::vector<nlohmann::json>& lines);

/// Builds a batch from JSON lines: {"timestamp": t} sets the timestamp (default 0), every
/// {"name": ..., fields...} appends a message. Throws std::runtime_error on a bad line.
class BatchEncoder {
public:
    void Add(const nlohmann::json& line);
    [[nodiscard]] std::vector<std::uint8_t> Finish() const;

private:
    double timestamp_ = 0;
    Corvane::Net::NetworkWriter messages_;
    std::deque<std::vector<std::uint8_t>> blocks_;  // bytes behind segment fields, alive until Finish
};

/// Upper-case hex without separators.
std::string ToHex(const std::uint8_t* data, std::size_t count);

}  // namespace WireTool

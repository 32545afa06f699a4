/*
 * Translates batches of framework messages between bytes and JSON without separate code per
 * message type. Each message type supplies a list of field names and a tuple of its fields; Decode
 * and Encode pair the two by position and pick the ToJson or FromJson overload for each field's
 * type. Kinds holds one entry per supported message, searched by id when decoding and by name when
 * encoding. In a batch the timestamp comes first and the messages follow back to back, so decoding
 * has to go from front to back and stops at the first error.
 */
#include "WireCodec.h"

#include <stdexcept>
#include <string_view>
#include <tuple>

#include <corvane/net/managers/NetworkDiscovery.h>
#include <corvane/net/wire/Hex.h>
#include <corvane/net/wire/Messages.h>
#include <corvane/net/wire/NetworkMessage.h>
#include <corvane/net/wire/NetworkGenerator.h>

using namespace Corvane::Net;
using nlohmann::json;

namespace WireTool {
namespace {

// Field names of a message, from its declared field list.
std::vector<std::string> FieldNamesOf(std::string_view list) {
    // Splits at commas and drops blanks, tabs and line breaks, so "a, b" gives "a" and "b". The
    // order matters: name number i belongs to field number i of the message's Fields().
    std::vector<std::string> names;
    std::string current;
    for (char ch : list) {
        if (ch == ',') {
            names.push_back(current);
            current.clear();
        } else if (ch != ' ' && ch != '\n' && ch != '\t') {
            current += ch;
        }
    }
    if (!current.empty()) names.push_back(current);
    return names;
}

// Field values <-> JSON.
json ToJson(bool v) { return v; }
json ToJson(std::uint8_t v) { return v; }
json ToJson(std::uint16_t v) { return v; }
json ToJson(std::uint32_t v) { return v; }
json ToJson(std::uint64_t v) { return v; }
json ToJson(std::int64_t v) { return v; }
json ToJson(double v) { return v; }
// A missing string becomes null and an empty one "", so the two stay distinct when the line is
// encoded again. The Uri and segment overloads keep null apart in the same way.
json ToJson(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }
json ToJson(const std::optional<Uri>& v) { return v ? json(v->ToString()) : json(nullptr); }
json ToJson(const ArraySegment& v) {
    return v.array ? json(ToHex(v.data(), static_cast<std::size_t>(v.count))) : json(nullptr);
}
json ToJson(const Engine::Vector3& v) { return json::array({v.x, v.y, v.z}); }
json ToJson(const Engine::Quaternion& v) { return json::array({v.x, v.y, v.z, v.w}); }

// Covers the plain number and bool fields; for the types below, the non-template overloads win.
// The block list is unused here but keeps the signature alike, so Encode can make the same call
// for any field.
template <class T>
void FromJson(const json& j, T& out, std::deque<std::vector<std::uint8_t>>&) {
    out = j.get<T>();
}
void FromJson(const json& j, std::optional<std::string>& out, std::deque<std::vector<std::uint8_t>>&) {
    if (j.is_null())
        out.reset();
    else
        out = j.get<std::string>();
}
void FromJson(const json& j, std::optional<Uri>& out, std::deque<std::vector<std::uint8_t>>&) {
    if (j.is_null())
        out.reset();
    else
        out.emplace(j.get<std::string>());
}
// The segment refers to bytes it does not own, so the parsed bytes are stored in blocks first. A
// deque is needed because push_back leaves existing elements where they are; segments made for
// earlier fields stay valid.
void FromJson(const json& j, ArraySegment& out, std::deque<std::vector<std::uint8_t>>& blocks) {
    if (j.is_null()) {
        out = ArraySegment();
        return;
    }
    blocks.push_back(ParseHex(j.get<std::string>()));
    out = ArraySegment(blocks.back());
}
void FromJson(const json& j, Engine::Vector3& out, std::deque<std::vector<std::uint8_t>>&) {
    if (!j.is_array() || j.size() != 3) throw std::runtime_error("a 3D vector is [x, y, z]");
    out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}
// JSON has w last but the constructor takes it first, hence index 3 leads: [0, 0, 0, 1] is passed
// on as (1, 0, 0, 0).
void FromJson(const json& j, Engine::Quaternion& out, std::deque<std::vector<std::uint8_t>>&) {
    if (!j.is_array() || j.size() != 4) throw std::runtime_error("a quaternion is [x, y, z, w]");
    out = Engine::Quaternion(j[3].get<float>(), j[0].get<float>(), j[1].get<float>(), j[2].get<float>());
}

// The short name shown for a message: its full name without the namespace.
template <class T>
std::string ShortName() {
    constexpr std::string_view prefix = "Corvane.Net.";
    std::string_view name = T::FullName;
    if (name.substr(0, prefix.size()) == prefix) name.remove_prefix(prefix.size());
    return std::string(name);
}

// Reads the whole message before building any JSON, so a read that throws yields no partial line.
// The fold over the comma operator runs left to right, which keeps i++ in step with the field
// order.
template <class T>
json Decode(NetworkReader& reader) {
    const T message = reader.Read<T>();
    json line;
    line["name"] = ShortName<T>();
    line["id"] = NetworkMessage::Id<T>;
    const auto names = FieldNamesOf(T::FieldNames);
    std::size_t i = 0;
    std::apply([&](const auto&... fields) { ((line[names[i++]] = ToJson(fields)), ...); }, message.Fields());
    return line;
}

// Starts from a default message and overwrites the fields the line contains, so omitted fields
// keep their defaults. Keys that match no field are ignored, which lets the "id" that Decode
// prints pass through.
template <class T>
void Encode(const json& line, NetworkWriter& writer, std::deque<std::vector<std::uint8_t>>& blocks) {
    T message{};
    const auto names = FieldNamesOf(T::FieldNames);
    std::size_t i = 0;
    std::apply(
        [&](auto&... fields) {
            // A message without fields expands to no calls at all, which would leave this lambda
            // unused.
            [[maybe_unused]] auto one = [&](auto& field) {
                const std::string& name = names[i++];
                if (line.contains(name)) FromJson(line[name], field, blocks);
            };
            (one(fields), ...);
        },
        message.Fields());
    NetworkMessage::WriteMessage(writer, message);
}

// Function pointers hide the message type, so messages of different types can share one table.
struct Kind {
    std::uint16_t id;
    std::string name;
    json (*decode)(NetworkReader&);
    void (*encode)(const json&, NetworkWriter&, std::deque<std::vector<std::uint8_t>>&);
};

template <class T>
Kind KindOf() {
    return {NetworkMessage::Id<T>, ShortName<T>(), &Decode<T>, &Encode<T>};
}

// Built once, on first use. The generator's initialisation runs first, and since both directions
// look up their functions here, it has run before any payload is decoded or encoded.
const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = [] {
        NetworkGenerator::RuntimeInitializeOnLoad();
        return std::vector<Kind>{
            KindOf<SnapshotMessage>(),
            KindOf<SetReadyMessage>(),
            KindOf<NotReadyMessage>(),
            KindOf<SceneMessage>(),
            KindOf<PingMessage>(),
            KindOf<PongMessage>(),
            KindOf<ServerRpcMessage>(),
            KindOf<ClientRpcMessage>(),
            KindOf<InvokeRpcMessage>(),
            KindOf<SpawnMessage>(),
            KindOf<DespawnMessage>(),
            KindOf<DestroyMessage>(),
            KindOf<EntityMessage>(),
            KindOf<NetworkDiscovery::ServerRequest>(),
            KindOf<NetworkDiscovery::ServerResponse>(),
        };
    }();
    return kinds;
}

}  // namespace

std::string ToHex(const std::uint8_t* data, std::size_t count) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // High half first: 0xAF gives "A", then "F".
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0xF];
    }
    return text;
}

bool DecodeBatch(ArraySegment batch, std::vector<json>& lines) {
    NetworkReader reader(batch);
    if (reader.Residue() < 8) {
        lines.push_back({{"error", "batch shorter than its 8-byte timestamp"}, {"size", batch.count}});
        return false;
    }
    lines.push_back({{"timestamp", reader.ReadDouble()}});
    while (reader.Residue() > 0) {
        // Taken before the id is read, so an error reports where the message starts; for the first
        // message that is 8, just after the timestamp.
        const std::int32_t offset = reader.position;
        std::uint16_t id;
        if (!NetworkMessage::ReadMessage(reader, id)) {
            lines.push_back({{"error", "truncated message id"}, {"offset", offset}});
            return false;
        }
        const Kind* kind = nullptr;
        for (const Kind& k : Kinds())
            if (k.id == id) kind = &k;
        if (!kind) {
            // Messages carry no length: nothing after an unknown id can be found.
            lines.push_back({{"error", "unknown message id"}, {"id", id}, {"offset", offset}});
            return false;
        }
        // Payload readers report bad data by throwing. The next message's start is then unknown,
        // so decoding ends here, with the messages already decoded left in lines.
        try {
            lines.push_back(kind->decode(reader));
        } catch (const std::exception& e) {
            lines.push_back({{"error", "truncated or malformed payload"},
                             {"name", kind->name},
                             {"id", id},
                             {"offset", offset},
                             {"detail", e.what()}});
            return false;
        }
    }
    return true;
}

void BatchEncoder::Add(const json& line) {
    if (!line.is_object()) throw std::runtime_error("each line must be a JSON object");
    // A line that has a name too is a message, even if one of its fields is called "timestamp".
    // Timestamp lines may come anywhere; the last one counts.
    if (line.contains("timestamp") && !line.contains("name")) {
        timestamp_ = line["timestamp"].get<double>();
        return;
    }
    if (!line.contains("name")) throw std::runtime_error("a message line needs \"name\"");
    std::string name = line["name"].get<std::string>();
    // 12 is the length of "Corvane.Net.". The prefix has to go before the loop below turns the
    // remaining dots into plus signs, or it would no longer be recognised.
    if (name.rfind("Corvane.Net.", 0) == 0) name = name.substr(12);
    for (char& ch : name)
        if (ch == '.') ch = '+';  // NetworkDiscovery.ServerRequest is accepted too
    for (const Kind& kind : Kinds()) {
        if (kind.name == name) {
            // Encode converts every field before it writes, so a value of the wrong type throws
            // without adding anything to messages_.
            kind.encode(line, messages_, blocks_);
            return;
        }
    }
    throw std::runtime_error("unknown message name: " + line["name"].get<std::string>());
}

// Puts the timestamp in front of the collected messages, the layout DecodeBatch reads. The builder
// is left unchanged, so more lines can be added and Finish called again.
std::vector<std::uint8_t> BatchEncoder::Finish() const {
    NetworkWriter batch;
    batch.WriteDouble(timestamp_);
    batch.WriteBytesInternal(messages_.data(), 0, messages_.position);
    return batch.ToArray();
}

}  // namespace WireTool

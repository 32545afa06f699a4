// A game message declared outside the tree, as the network runtime's documentation declares one:
// written with its id, read back, and its id checked against the 16-bit name hash.
#include <cstdio>
#include <optional>
#include <string>

#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/net/wire/NetworkMessage.h>
#include <corvane/net/wire/NetworkReader.h>
#include <corvane/net/wire/NetworkWriter.h>

namespace Outside {

struct ChatMessage : Corvane::Net::Message {
    CORVANE_NET_MESSAGE("Outside.ChatMessage", sender, text)
    std::uint32_t sender = 0;
    std::optional<std::string> text;
};
CORVANE_NET_REGISTER_MESSAGE(ChatMessage);

}  // namespace Outside

int main() {
    using Corvane::Net::NetworkMessage;
    Outside::ChatMessage sent;
    sent.sender = 7;
    sent.text = "hello";
    Corvane::Net::NetworkWriter writer;
    NetworkMessage::WriteMessage(writer, sent);

    Corvane::Net::NetworkReader reader(writer.ToArraySegment());
    std::uint16_t id = 0;
    if (!NetworkMessage::ReadMessage(reader, id) || id != NetworkMessage::Id<Outside::ChatMessage>) {
        std::fprintf(stderr, "net-message: wrong id %u\n", static_cast<unsigned>(id));
        return 1;
    }
    const auto received = reader.Read<Outside::ChatMessage>();
    if (received.sender != 7 || received.text != sent.text) {
        std::fprintf(stderr, "net-message: the message came back changed\n");
        return 1;
    }
    std::printf("net-message: id %u, hash %u, sender %u, text %s\n", static_cast<unsigned>(id),
                NetworkMessage::GetHashByName("Outside.ChatMessage"), received.sender, received.text->c_str());
    return 0;
}

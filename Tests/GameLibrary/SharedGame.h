#pragma once
// Declarations shared by the test game library and the host test that loads it, the way a client
// and a peer share message declarations. Only the library fills the message's codec slots and
// registers the reflected type; the host must see both through the shared Corvane libraries.
#include <cstdint>
#include <string>

#include <corvane/net/wire/Message.h>

namespace SharedGame {

struct ChatMessage : Corvane::Net::Message {
    CORVANE_NET_MESSAGE("SharedGame.ChatMessage", sender, text)
    std::uint32_t sender = 0;
    std::string text;
};

/// The host knows the library's reflected type only through this base.
struct ScoreBase {
    virtual ~ScoreBase() = default;
};

}  // namespace SharedGame

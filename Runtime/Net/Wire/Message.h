#pragma once
// Message: the marker base of every network message, and the declaration macro that gives a
// message type its full name (hashed into its wire id) and its field list (the wire layout, in
// order). A game message is declared the same way as the framework's own:
//
//   struct ChatMessage : Corvane::Net::Message {
//       CORVANE_NET_MESSAGE("MyGame.ChatMessage", sender, text)
//       std::uint32_t sender = 0;
//       std::optional<std::string> text;
//   };
//   CORVANE_NET_REGISTER_MESSAGE(ChatMessage);   // at namespace scope: fills its codec slots
//
// Fields are written and read with the codec of their type (see ValueCodec); a field type
// without a built-in codec goes through its Writer<T>/Reader<T> slot.
#include <concepts>
#include <string_view>
#include <tuple>

namespace Corvane::Net {

struct Message {};

/// A message type: derives from Message and declares its name and fields.
template <class T>
concept MessageType = std::derived_from<T, Message> && requires(T& message) {
    { T::FullName } -> std::convertible_to<std::string_view>;
    message.Fields();
};

}  // namespace Corvane::Net

#define CORVANE_NET_MESSAGE(fullName, ...)                       \
    static constexpr std::string_view FullName = fullName;       \
    static constexpr std::string_view FieldNames = #__VA_ARGS__; \
    auto Fields() { return std::tie(__VA_ARGS__); }              \
    auto Fields() const { return std::tie(__VA_ARGS__); }

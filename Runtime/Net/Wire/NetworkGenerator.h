#pragma once
// NetworkGenerator: the codecs of message types, built from their declared field lists, and the
// start-up registration that fills every Writer<T>/Reader<T> slot before networking starts.
//
// Registration is where a message type is checked, so that nothing malformed goes out later:
// a second name under an id already taken (ids are 16-bit name hashes) is refused, and a message
// with a field whose codec slot is empty is refused when it registers after start-up, or at
// start-up when it registered before. Each refusal is one error line naming the types; the
// refused message keeps no codec, so it is neither written nor read.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <corvane/net/wire/Message.h>
#include <corvane/net/wire/NetworkMessage.h>
#include <corvane/net/wire/ValueCodec.h>

namespace Corvane::Net {

template <class T>
concept FixedSizeCodec = requires {
    ValueCodec<T>::FixedSize;
};

/// Writes and reads a message's fields in declaration order with each field's own codec. Runs
/// of consecutive fixed-size fields are checked once and copied without further checks; the
/// bytes are the same as field by field.
template <MessageType T>
struct MessageCodec {
    static void Write(NetworkWriter& writer, const T& message) {
        const auto fields = message.Fields();
        WriteFrom<0>(writer, fields);
    }
    static T Read(NetworkReader& reader) {
        T message{};
        auto fields = message.Fields();
        ReadFrom<0>(reader, fields);
        return message;
    }

private:
    using Fields = decltype(std::declval<const T&>().Fields());
    static constexpr std::size_t Count = std::tuple_size_v<Fields>;
    template <std::size_t I>
    using Field = std::decay_t<std::tuple_element_t<I, Fields>>;

    // End of the run of fixed-size fields that starts at I (I itself when field I is not fixed).
    template <std::size_t I>
    static constexpr std::size_t RunEnd() {
        if constexpr (I < Count) {
            if constexpr (FixedSizeCodec<Field<I>>)
                return RunEnd<I + 1>();
            else
                return I;
        } else {
            return I;
        }
    }
    template <std::size_t I, std::size_t J>
    static constexpr std::size_t RunSize() {
        if constexpr (I < J)
            return ValueCodec<Field<I>>::FixedSize + RunSize<I + 1, J>();
        else
            return 0;
    }

    template <std::size_t I, class Tuple>
    static void WriteFrom(NetworkWriter& writer, const Tuple& fields) {
        if constexpr (I < Count) {
            constexpr std::size_t J = RunEnd<I>();
            if constexpr (J > I) {
                constexpr std::size_t size = RunSize<I, J>();
                PutRun<I, J>(writer.Reserve(size), fields);
                writer.position += static_cast<std::int32_t>(size);
                WriteFrom<J>(writer, fields);
            } else {
                ValueCodec<Field<I>>::Write(writer, std::get<I>(fields));
                WriteFrom<I + 1>(writer, fields);
            }
        }
    }
    template <std::size_t I, std::size_t J, class Tuple>
    static void PutRun(std::uint8_t* at, const Tuple& fields) {
        if constexpr (I < J) {
            ValueCodec<Field<I>>::Put(at, std::get<I>(fields));
            PutRun<I + 1, J>(at + ValueCodec<Field<I>>::FixedSize, fields);
        }
    }

    template <std::size_t I, class Tuple>
    static void ReadFrom(NetworkReader& reader, Tuple& fields) {
        if constexpr (I < Count) {
            constexpr std::size_t J = RunEnd<I>();
            if constexpr (J > I) {
                constexpr std::size_t size = RunSize<I, J>();
                if (reader.Residue() >= static_cast<std::int32_t>(size)) [[likely]] {
                    GetRun<I, J>(reader.Current(), fields);
                    reader.position += static_cast<std::int32_t>(size);
                } else {
                    ReadEach<I, J>(reader, fields);  // raises the error of the field that does not fit
                }
                ReadFrom<J>(reader, fields);
            } else {
                std::get<I>(fields) = ValueCodec<Field<I>>::Read(reader);
                ReadFrom<I + 1>(reader, fields);
            }
        }
    }
    template <std::size_t I, std::size_t J, class Tuple>
    static void GetRun(const std::uint8_t* at, Tuple& fields) {
        if constexpr (I < J) {
            std::get<I>(fields) = ValueCodec<Field<I>>::Get(at);
            GetRun<I + 1, J>(at + ValueCodec<Field<I>>::FixedSize, fields);
        }
    }
    template <std::size_t I, std::size_t J, class Tuple>
    static void ReadEach(NetworkReader& reader, Tuple& fields) {
        if constexpr (I < J) {
            std::get<I>(fields) = ValueCodec<Field<I>>::Read(reader);
            ReadEach<I + 1, J>(reader, fields);
        }
    }
};

class NetworkGenerator {
public:
    /// Fills the slots of every built-in value kind and framework message, then those the layers
    /// above added (AddCodecs): all writers first, then all readers, in the same order. Then
    /// checks every message registered so far; false when one was refused. Runs once; later
    /// calls do nothing (and return the first result), so that slots a game has replaced stay
    /// replaced.
    static bool RuntimeInitializeOnLoad();

    template <class T>
    static void RegisterWriter() {
        Writer<T>::write = [](NetworkWriter& writer, const T& value) { ValueCodec<T>::Write(writer, value); };
    }
    template <class T>
    static void RegisterReader() {
        Reader<T>::read = [](NetworkReader& reader) -> T { return ValueCodec<T>::Read(reader); };
    }
    template <class T>
    static void Register() {
        RegisterWriter<T>();
        RegisterReader<T>();
    }

    /// Fills the slots of a message type (framework or game) with its field codec; false when
    /// the type is refused (its id is another name's, or a field has no codec: see above).
    /// Registering the same type again is harmless.
    template <MessageType T>
    static bool RegisterMessage() {
        if (!ClaimId(NetworkMessage::Id<T>, T::FullName)) return false;
        Register<T>();
        return Track(T::FullName, &MissingCodec<T>, &Refuse<T>);
    }

    /// Adds the codecs of a layer above the wire (its own value kinds) to the start-up fill; run
    /// at once when start-up has passed. Returns true, for use in a static initialiser.
    static bool AddCodecs(void (*fillWriters)(), void (*fillReaders)());

    /// Claims a message id for `fullName`: false, with the error line naming both, when another
    /// name holds it. The framework's own messages hold theirs from the start.
    static bool ClaimId(std::uint16_t id, std::string_view fullName);

    /// Whether a codec reached through the slots is missing for a field of T (nested arrays and
    /// messages included); `typeName` names the first one.
    template <MessageType T>
    static bool MissingCodec(std::string& typeName) {
        using Fields = decltype(std::declval<const T&>().Fields());
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return (MissingFieldCodec<std::decay_t<std::tuple_element_t<I, Fields>>>(typeName) || ...);
        }(std::make_index_sequence<std::tuple_size_v<Fields>>{});
    }

private:
    using MissingCodecCheck = bool (*)(std::string& typeName);

    template <class F>
    static bool MissingFieldCodec(std::string& typeName) {
        if constexpr (requires { ValueCodec<F>::ThroughSlot; }) {
            if (Writer<F>::write && Reader<F>::read) return false;
            typeName = FullNameOf<F>();
            return true;
        } else if constexpr (requires { typename ValueCodec<F>::Element; }) {
            return MissingFieldCodec<typename ValueCodec<F>::Element>(typeName);
        } else if constexpr (MessageType<F>) {
            return MissingCodec<F>(typeName);
        } else {
            return false;
        }
    }
    template <class T>
    static void Refuse() {
        Writer<T>::write = nullptr;
        Reader<T>::read = nullptr;
    }
    // Checks the message now when start-up has passed, else at start-up.
    static bool Track(std::string_view fullName, MissingCodecCheck missing, void (*refuse)());
};

template <MessageType T>
struct ValueCodec<T> {
    static void Write(NetworkWriter& writer, const T& value) { MessageCodec<T>::Write(writer, value); }
    static T Read(NetworkReader& reader) { return MessageCodec<T>::Read(reader); }
};

}  // namespace Corvane::Net

/// At namespace scope, after the message's declaration: fills its slots during static start-up.
/// `type` may be qualified (MyGame::ChatMessage).
#define CORVANE_NET_REGISTER_MESSAGE(type) \
    CORVANE_NET_REGISTER_MESSAGE_AS(type, CORVANE_NET_JOIN(corvaneNetRegistered_, __COUNTER__))
#define CORVANE_NET_REGISTER_MESSAGE_AS(type, name) \
    [[maybe_unused]] static const bool name = ::Corvane::Net::NetworkGenerator::RegisterMessage<type>()
#define CORVANE_NET_JOIN(a, b) CORVANE_NET_JOIN_(a, b)
#define CORVANE_NET_JOIN_(a, b) a##b

#pragma once
// NetworkGenerator: the codecs of message types, built from their declared field lists, and the
// start-up registration that fills every Writer<T>/Reader<T> slot before networking starts.
#include <tuple>
#include <type_traits>

#include <corvane/net/wire/Message.h>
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
    /// Fills the slots of every built-in value kind and framework message: all writers first,
    /// then all readers, in the same order. Runs once; later calls do nothing, so that slots a
    /// game has replaced stay replaced.
    static void RuntimeInitializeOnLoad();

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

    /// Fills the slots of a message type (framework or game) with its field codec.
    template <MessageType T>
    static bool RegisterMessage() {
        Register<T>();
        return true;
    }

    /// Fills the slots of a scene-side type referenced through its network object (a transform,
    /// a scene object): called by the scene layer at start-up.
    template <SceneReferenceType T>
    static void RegisterSceneReference() {
        Register<T*>();
    }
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

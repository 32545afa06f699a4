// The RPC registry and what the declaration macros produce: method keys with .NET type names,
// their hashes and ids, the invoker names, registration (repeat, collision), the authority
// test and the invoke checks.
#include <gtest/gtest.h>

#include <corvane/net/objects/NetworkRpc.h>
#include <corvane/net/objects/RpcMethod.h>
#include "Tests/Net/Support/ObjectFixture.h"
#include "Tests/Net/Support/TestSupport.h"

using namespace Corvane::Net;

namespace {

// Only its key texts are asked for; nothing of it is registered.
class AnimatorKeys : public NetworkBehaviour {
public:
    // The class part of the expected keys comes from this text, not from the C++ name
    // AnimatorKeys, so changing it would change the keys and hashes checked below.
    static constexpr const char* FullName = "Corvane.Net.NetworkAnimator";
    void SetAnimForServer(std::int32_t, float, std::int32_t, float, std::vector<std::uint8_t>) {}
    void SetAnimatorSpeed(float) {}
    void ClientToServerSync(std::optional<Engine::Vector3>, std::optional<Engine::Quaternion>,
                            std::optional<Engine::Vector3>) {}
};

class Other : public NetworkBehaviour {};

// Shared by both invokers with different steps, 1 and 100, so the total shows which of them ran
// and how often.
int calls = 0;
void CountingInvoker(NetworkBehaviour&, NetworkReader&, NetworkClient*) { ++calls; }
void OtherInvoker(NetworkBehaviour&, NetworkReader&, NetworkClient*) { calls += 100; }

}  // namespace

TEST(NetworkRpc, NameHashesAndIds) {
    EXPECT_EQ(NetworkMessage::GetHashByName(""), 23u);
    // The hash starts at 23 and takes hash * 31 + character for each character: 23 * 31 + 97 = 810
    // for "a", then 810 * 31 + 98 = 25208 and 25208 * 31 + 99 = 781547 for "abc".
    EXPECT_EQ(NetworkMessage::GetHashByName("a"), 810u);
    EXPECT_EQ(NetworkMessage::GetHashByName("abc"), 781547u);
    // An id is the low 16 bits of the hash: 781547 - 11 * 65536 = 60651.
    EXPECT_EQ(NetworkRpc::IdOf("abc"), 60651);
}

TEST(NetworkRpc, MethodKeysAndInvokerNamesFollowTheGeneratorsRules) {
    const auto& anim = RpcTraits<&AnimatorKeys::SetAnimForServer>::Get("SetAnimForServer");
    EXPECT_EQ(anim.key,
              "System.Void Corvane.Net.NetworkAnimator::SetAnimForServer(System.Int32,System.Single,System.Int32,"
              "System.Single,System.Byte[])");
    EXPECT_EQ(static_cast<std::uint32_t>(anim.hash), NetworkMessage::GetHashByName(anim.key));
    // The digits after the method name are one number per parameter type, joined without a
    // separator: 729277623 for Int32, 1414316863 for Single, the same pair again, then 942573921
    // for Byte[].
    EXPECT_EQ(anim.invoker, "InvokeRpcMethodSetAnimForServer72927762314143168637292776231414316863942573921");

    EXPECT_EQ(RpcTraits<&AnimatorKeys::SetAnimatorSpeed>::Get("SetAnimatorSpeed").invoker,
              "InvokeRpcMethodSetAnimatorSpeed1414316863");
    const auto& sync = RpcTraits<&AnimatorKeys::ClientToServerSync>::Get("ClientToServerSync");
    EXPECT_EQ(sync.key,
              "System.Void Corvane.Net.NetworkAnimator::ClientToServerSync(System.Nullable`1<Engine.Vector3>,"
              "System.Nullable`1<Engine.Quaternion>,System.Nullable`1<Engine.Vector3>)");
    // The same number, 1634787945, appears three times although the middle argument holds a
    // Quaternion: the type inside the Nullable has no influence here, while the key above does
    // spell it out.
    EXPECT_EQ(sync.invoker, "InvokeRpcMethodClientToServerSync163478794516347879451634787945");

    // The macros registered the test player's calls under those rules at start-up.
    const std::uint16_t shout = NetworkRpc::IdOf("System.Void ObjectTests.TestPlayer::Shout(System.String)");
    ASSERT_EQ(NetworkRpc::messages().count(shout), 1u);
    EXPECT_EQ(NetworkRpc::messages().at(shout).rpcType, RpcType::ServerRpc);
    EXPECT_TRUE(NetworkRpc::HasAuthority(shout));
    const std::uint16_t whisper = NetworkRpc::IdOf("System.Void ObjectTests.TestPlayer::Whisper(System.Int32)");
    ASSERT_EQ(NetworkRpc::messages().count(whisper), 1u);
    EXPECT_EQ(NetworkRpc::messages().at(whisper).rpcType, RpcType::ClientRpc);  // target RPCs register as client RPCs
    EXPECT_FALSE(NetworkRpc::HasAuthority(whisper));
    EXPECT_EQ(NetworkRpc::messages().at(whisper).functionName, "InvokeRpcMethodWhisper729277623");
}

TEST(NetworkRpc, RepeatedRegistrationKeepsOneEntryAndACollisionReplacesIt) {
    // "K1000" and "K3662" share their low 16 bits.
    ASSERT_EQ(NetworkRpc::IdOf("K1000"), NetworkRpc::IdOf("K3662"));
    // The digits differ by 2, 6, 6 and 2, which moves the hash by 2 * 29791 + 6 * 961 + 6 * 31 + 2
    // = 65536, exactly one full turn of a 16-bit id.
    const std::uint16_t id = NetworkRpc::IdOf("K1000");
    const RpcClass keys = RpcClass::Of<AnimatorKeys>("Tests.Keys");
    const RpcClass other = RpcClass::Of<Other>("Tests.Other");
    NetTest::LogRecorder log;
    NetworkRpc::RegisterServerRpc(keys, "K1000", &CountingInvoker, "InvokeRpcMethodFirst");
    // An identical second registration has to stay silent, which is why the log is checked before
    // the colliding one below.
    NetworkRpc::RegisterServerRpc(keys, "K1000", &CountingInvoker, "InvokeRpcMethodFirst");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(NetworkRpc::messages().at(id).functionName, "InvokeRpcMethodFirst");

    NetworkRpc::RegisterClientRpc(other, "K3662", &OtherInvoker, "InvokeRpcMethodSecond");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(
        log.lines[0].message,
        "Tests.Keys InvokeRpcMethodFirst 与 Tests.Other InvokeRpcMethodSecond 具有相同的哈希值。请重新命名方法。");
    EXPECT_EQ(log.lines[0].type, Engine::LogLevel::Error);
    // The later registration wins the slot, so its kind and class now decide what Invoke accepts,
    // and the server RPC's authority requirement goes with the old entry.
    EXPECT_EQ(NetworkRpc::messages().at(id).rpcType, RpcType::ClientRpc);
    EXPECT_FALSE(NetworkRpc::HasAuthority(id));

    // Invoke: kind, then class (derived classes pass).
    NetworkReader reader;
    Other otherBehaviour;
    AnimatorKeys keysBehaviour;
    calls = 0;
    // The class fits but the kind does not; the next call has the right kind but a behaviour that
    // is not an Other. Both must be refused before an invoker runs.
    EXPECT_FALSE(NetworkRpc::Invoke(id, RpcType::ServerRpc, reader, otherBehaviour, nullptr));
    EXPECT_FALSE(NetworkRpc::Invoke(id, RpcType::ClientRpc, reader, keysBehaviour, nullptr));
    EXPECT_TRUE(NetworkRpc::Invoke(id, RpcType::ClientRpc, reader, otherBehaviour, nullptr));
    // Exactly 100 means OtherInvoker ran once and neither refused call reached an invoker, since
    // CountingInvoker would have left a 1 in the sum.
    EXPECT_EQ(calls, 100);
    // An id without an entry answers false in both lookups, so callers need not check the table
    // first.
    EXPECT_FALSE(NetworkRpc::HasAuthority(NetworkRpc::IdOf("never registered")));
    EXPECT_FALSE(
        NetworkRpc::Invoke(NetworkRpc::IdOf("never registered"), RpcType::ServerRpc, reader, otherBehaviour, nullptr));
}

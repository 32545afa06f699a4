#pragma once
// NetworkAnimator: keeps the engine animator of an object in step: each layer's state (with its
// normalized time) and weight, the int, float and bool parameters, triggers and the playback
// speed. The driving side (the server for server-to-client objects, the owning client for
// client-to-server ones) checks for changes in every physics step and sends them as reliable
// remote calls; the server relays client-driven changes to every client. The speed travels as
// a sync var. `animator` is an animator on the same object (found there when not set).
#include <cstdint>
#include <vector>

#include <corvane/net/objects/NetworkBehaviour.h>
#include <corvane/net/objects/SyncVar.h>
#include <corvane/net/objects/RpcMethod.h>
#include <corvane/platform/Animation/Animator.h>
#include <corvane/platform/Handle.h>

namespace Corvane::Net {

class NetworkAnimator : public NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(NetworkAnimator, "Corvane.Net.NetworkAnimator")
    using Bytes = std::vector<std::uint8_t>;

public:
    Engine::Handle<Engine::Animator> animator;
    CORVANE_SYNC_VAR_HOOK(float, animaSpeed, OnSpeedChanged, 0.0f)

    CORVANE_SERVER_RPC(SetAnimatorSpeed, float)
    CORVANE_SERVER_RPC(SetAnimForServer, std::int32_t, float, std::int32_t, float, Bytes)
    CORVANE_SERVER_RPC(SetAnimaParamsForServer, Bytes)
    CORVANE_SERVER_RPC(SetAnimTriggerForServer, std::int32_t)
    CORVANE_SERVER_RPC(ResetAnimTriggerForServer, std::int32_t)
    CORVANE_CLIENT_RPC(SetAnimForClient, std::int32_t, float, std::int32_t, float, Bytes)
    CORVANE_CLIENT_RPC(SetAnimParamsForClient, Bytes)
    CORVANE_CLIENT_RPC(SetAnimTriggerForClient, std::int32_t)
    CORVANE_CLIENT_RPC(ResetAnimTriggerForClient, std::int32_t)

public:
    float lastSpeed = 0;
    std::vector<std::int32_t> lastIntParams;
    std::vector<bool> lastBoolParams;
    std::vector<float> lastFloatParams;
    /// The animator's parameters that code sets (not driven by a curve).
    std::vector<Engine::AnimatorParameter> animatorParams;
    std::vector<std::int32_t> animationHash;
    std::vector<std::int32_t> transitionHash;
    std::vector<float> layerWeight;
    double nextSendTime = 0;
    /// Calls from the owner refused for a value that is not a number (server side).
    std::uint64_t refusedUpdates = 0;

    /// The direction is client-to-server.
    [[nodiscard]] bool authority() const { return syncDirection == SyncMode::ClientToServer; }
    /// Whether this side drives the animator.
    [[nodiscard]] bool CanSend() const;

    /// Sets (resets) a trigger everywhere, from the side that may.
    void SetTrigger(std::string_view name) { SetTrigger(Engine::Animator::StringToHash(name)); }
    void SetTrigger(std::int32_t hash);
    void ResetTrigger(std::string_view name) { ResetTrigger(Engine::Animator::StringToHash(name)); }
    void ResetTrigger(std::int32_t hash);

    void OnSpeedChanged(float old, float now);

    void OnSerialize(NetworkWriter& writer, bool start) override;
    void OnDeserialize(NetworkReader& reader, bool start) override;

protected:
    void OnCreate() override;
    void PhysicsUpdate() override;

private:
    /// Counts and logs a refused call when `finite` is false; true then.
    bool RefuseInput(bool finite);
    [[nodiscard]] Engine::Animator* Live() const { return animator.get(); }
    [[nodiscard]] bool Enabled() const;
    /// The owner of a client-driven animator: it applied its own changes already.
    [[nodiscard]] bool OwnsClientDriven() const { return isOwner() && authority(); }
    // SetTrigger (set) and ResetTrigger (not set): the side checks, the call, the local change.
    void ChangeTrigger(std::int32_t hash, bool set);
    std::uint64_t NextDirty();
    void WriteParameters(NetworkWriter& writer, bool forceAll);
    void ReadParameters(NetworkReader& reader);
    Bytes ParameterBlock(bool forceAll);
    bool CheckAnimStateChanged(int layer, std::int32_t& stateHash, float& normalizedTime);
    void CheckSendRate();
    void HandleAnimator(std::int32_t stateHash, float normalizedTime, std::int32_t layer, float weight,
                        const Bytes& parameters);
    void HandleSetParams(const Bytes& parameters);
};

}  // namespace Corvane::Net

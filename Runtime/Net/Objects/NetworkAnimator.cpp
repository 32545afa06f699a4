/*
 * Mirrors an animator over the network: parameters, state jumps, layer weights, triggers and
 * speed. PhysicsUpdate looks for changes on the side CanSend allows and sends them: a server to
 * the clients, an owning client to the server, which applies them and relays them. Received blocks
 * pass through HandleAnimator or HandleSetParams into ReadParameters, while OnSerialize and
 * OnDeserialize carry the whole state at spawn. A parameter block holds a bit mask and values but
 * no names, so both ends need the same parameters in the same order, as OnCreate lists them.
 */
#include <corvane/net/objects/NetworkAnimator.h>

#include <cmath>
#include <cstring>

#include <corvane/net/session/ClientLog.h>
#include <corvane/platform/Log.h>

namespace Corvane::Net {

namespace {

// Whether every float of a parameter block (laid out as ReadParameters reads it) is a number. A
// block too short for its mask is left to ReadParameters, which refuses it as before.
bool FiniteParameters(const std::vector<Engine::AnimatorParameter>& params, const NetworkAnimator::Bytes& block) {
    NetworkReader reader(ArraySegment(block.data(), 0, static_cast<std::int32_t>(block.size())));
    if (reader.Residue() < 8) return true;
    const std::uint64_t mask = reader.ReadULong();
    for (std::size_t i = 0; i < params.size(); ++i) {
        // Parameters without a bit have no bytes in the block, so they must be skipped here
        // exactly as the writer skipped them, or later values would be read at the wrong place.
        if ((mask & (std::uint64_t{1} << (i % 64))) == 0) continue;
        switch (params[i].type) {
            case Engine::AnimatorParameterType::Int:
                if (reader.Residue() < 4) return true;
                (void)reader.ReadInt();
                break;
            case Engine::AnimatorParameterType::Float:
                if (reader.Residue() < 4) return true;
                if (!std::isfinite(reader.ReadFloat())) return false;
                break;
            case Engine::AnimatorParameterType::Bool:
                if (reader.Residue() < 1) return true;
                (void)reader.ReadBool();
                break;
            default:
                break;
        }
    }
    return true;
}

}  // namespace

// Takes the result of the finite check and returns true when the caller must drop the call. Each
// refusal is counted.
bool NetworkAnimator::RefuseInput(bool finite) {
    if (finite) return false;
    ++refusedUpdates;
    ClientLog::Warning(ClientLogKind::BadInput, [&] {
        return "the owner of object " + std::to_string(objectId()) + " sent a non-finite animator value: refused";
    });
    return true;
}

// Sizes the records of what was last sent. If there is no live animator yet they stay empty, which
// is why the layer loops elsewhere are also bounded by the size of layerWeight.
void NetworkAnimator::OnCreate() {
    if (!animator) animator = GetComponent<Engine::Animator>();
    Engine::Animator* a = Live();
    if (!a) return;
    animatorParams.clear();
    // Parameters driven by a curve are left out, since the animation itself sets them.
    for (const Engine::AnimatorParameter& parameter : a->parameters())
        if (!parameter.curve) animatorParams.push_back(parameter);
    // The records start at zero rather than at the current values, so a parameter that begins at 5
    // counts as changed in the first comparison and is sent.
    lastIntParams.assign(animatorParams.size(), 0);
    lastBoolParams.assign(animatorParams.size(), false);
    lastFloatParams.assign(animatorParams.size(), 0.0f);
    const auto layers = static_cast<std::size_t>(a->layerCount());
    animationHash.assign(layers, 0);
    transitionHash.assign(layers, 0);
    layerWeight.assign(layers, 0.0f);
}

bool NetworkAnimator::Enabled() const {
    const Engine::Animator* a = Live();
    return a && a->enabled();
}

// A server sends for an animator that is not client-driven, and for a client-driven one that has
// no connection. Otherwise only the owner of a client-driven animator sends, which includes a host
// that owns it.
bool NetworkAnimator::CanSend() const {
    if (isServer()) {
        if (!authority()) return true;
        if (!connection()) return true;
    }
    return isOwner() && authority();
}

// Not a plain query: each change found is stored as sent, so a second call returns no bit for it.
// A caller that drops the mask loses the change until the value changes again.
std::uint64_t NetworkAnimator::NextDirty() {
    Engine::Animator* a = Live();
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < animatorParams.size(); ++i) {
        const Engine::AnimatorParameter& parameter = animatorParams[i];
        bool changed = false;
        if (parameter.type == Engine::AnimatorParameterType::Int) {
            const int value = a->GetInteger(parameter.nameHash);
            changed = value != lastIntParams[i];
            if (changed) lastIntParams[i] = value;
        } else if (parameter.type == Engine::AnimatorParameterType::Float) {
            const float value = a->GetFloat(parameter.nameHash);
            // Compared with the last recorded value, not with that of the last call, so slow drift
            // adds up: steps of 0.0004 from 0 are reported at the third, when the difference is
            // 0.0012.
            changed = std::fabs(value - lastFloatParams[i]) > 0.001f;
            if (changed) lastFloatParams[i] = value;
        } else if (parameter.type == Engine::AnimatorParameterType::Bool) {
            const bool value = a->GetBool(parameter.nameHash);
            changed = value != lastBoolParams[i];
            if (changed) lastBoolParams[i] = value;
        }
        // The mask has 64 bits, so parameters 3 and 67 share bit 3. If either changes both are
        // written, and since the readers use the same rule the block stays in step.
        if (changed) mask |= std::uint64_t{1} << (i % 64);
    }
    return mask;
}

void NetworkAnimator::WriteParameters(NetworkWriter& writer, bool forceAll) {
    // Writing everything leaves the last-sent records alone. A spawn payload for one client
    // therefore does not hide a change that the others have yet to receive.
    const std::uint64_t mask = forceAll ? ~std::uint64_t{0} : NextDirty();
    writer.WriteULong(mask);
    Engine::Animator* a = Live();
    for (std::size_t i = 0; i < animatorParams.size(); ++i) {
        if ((mask & (std::uint64_t{1} << (i % 64))) == 0) continue;
        const Engine::AnimatorParameter& parameter = animatorParams[i];
        // A parameter of another type, such as a trigger, may have its bit set in a full block but
        // adds no bytes, and the reader likewise consumes none for it.
        if (parameter.type == Engine::AnimatorParameterType::Int)
            writer.WriteInt(a->GetInteger(parameter.nameHash));
        else if (parameter.type == Engine::AnimatorParameterType::Float)
            writer.WriteFloat(a->GetFloat(parameter.nameHash));
        else if (parameter.type == Engine::AnimatorParameterType::Bool)
            writer.WriteBool(a->GetBool(parameter.nameHash));
    }
}

NetworkAnimator::Bytes NetworkAnimator::ParameterBlock(bool forceAll) {
    auto writer = NetworkWriter::Pop();
    WriteParameters(*writer, forceAll);
    return writer->ToArray();
}

void NetworkAnimator::ReadParameters(NetworkReader& reader) {
    const std::uint64_t mask = reader.ReadULong();
    Engine::Animator* a = Live();
    // Values are read even when they cannot be applied, so the reader ends at the same place
    // whether the animator is enabled or not. A missing animator also makes this false, which
    // keeps the pointer from being used.
    const bool apply = Enabled();
    for (std::size_t i = 0; i < animatorParams.size(); ++i) {
        if ((mask & (std::uint64_t{1} << (i % 64))) == 0) continue;
        const Engine::AnimatorParameter& parameter = animatorParams[i];
        if (parameter.type == Engine::AnimatorParameterType::Int) {
            const std::int32_t value = reader.ReadInt();
            if (apply) a->SetInteger(parameter.nameHash, value);
        } else if (parameter.type == Engine::AnimatorParameterType::Float) {
            const float value = reader.ReadFloat();
            if (apply) a->SetFloat(parameter.nameHash, value);
        } else if (parameter.type == Engine::AnimatorParameterType::Bool) {
            const bool value = reader.ReadBool();
            if (apply) a->SetBool(parameter.nameHash, value);
        }
    }
}

// Returns whether the layer has something to send. A nonzero stateHash tells the receiver to jump
// to that state; zero means that only weight and parameters are sent, and the receiver's own
// animator makes the transition from them.
bool NetworkAnimator::CheckAnimStateChanged(int layer, std::int32_t& stateHash, float& normalizedTime) {
    Engine::Animator* a = Live();
    stateHash = 0;
    normalizedTime = 0;
    const auto index = static_cast<std::size_t>(layer);
    const float weight = a->GetLayerWeight(layer);
    // A weight change alone is enough to send the layer, during a transition as well.
    const bool weightChanged = std::fabs(weight - layerWeight[index]) > 0.001f;
    if (weightChanged) layerWeight[index] = weight;
    if (a->IsInTransition(layer)) {
        const std::int32_t transition = a->GetAnimatorTransitionInfo(layer).fullPathHash;
        if (transition != transitionHash[index]) {
            transitionHash[index] = transition;
            // Marks that the next state is reached through a transition. For A to B by transition,
            // the start is reported with stateHash 0, and so is the arrival in B, because the
            // stored hash is 0 by then.
            animationHash[index] = 0;
            return true;
        }
        return weightChanged;
    }
    const Engine::AnimatorStateInfo state = a->GetCurrentAnimatorStateInfo(layer);
    if (state.fullPathHash != animationHash[index]) {
        // A stored hash other than 0 means the state changed with no transition seen in between,
        // as when game code plays B directly from A. Parameters would not reproduce that, so the
        // hash and time of B are sent. The first check after creation finds 0 and sends no jump.
        if (animationHash[index] != 0) {
            stateHash = state.fullPathHash;
            normalizedTime = state.normalizedTime;
        }
        // Cleared so that the same transition counts as new when it is next taken.
        transitionHash[index] = 0;
        animationHash[index] = state.fullPathHash;
        return true;
    }
    return weightChanged;
}

void NetworkAnimator::CheckSendRate() {
    const double now = LocalTime();
    if (!CanSend() || syncInterval < 0 || now <= nextSendTime) return;
    // The interval restarts even if nothing turns out to have changed. A negative syncInterval
    // turns this path off, but parameter changes still travel with the state changes sent by
    // PhysicsUpdate.
    nextSendTime = now + static_cast<double>(syncInterval);
    auto writer = NetworkWriter::Pop();
    WriteParameters(*writer, false);
    std::uint64_t mask = 0;
    // The mask is read back from the front of the block, because asking NextDirty again would
    // return 0 for changes just recorded. It is only compared with zero, so byte order does not
    // matter.
    std::memcpy(&mask, writer->data(), sizeof(mask));
    if (mask == 0) return;
    const Bytes block = writer->ToArray();
    if (isServer())
        SetAnimParamsForClient(block);
    else
        SetAnimaParamsForServer(block);
}

void NetworkAnimator::PhysicsUpdate() {
    if (!CanSend() || !Enabled()) return;
    // Runs before the layers are checked, so parameters that are due go out in a block of their
    // own. Those not yet due leave early with the first layer that changed, and blocks for further
    // layers in the same step repeat none of them.
    CheckSendRate();
    Engine::Animator* a = Live();
    for (int layer = 0; layer < a->layerCount() && layer < static_cast<int>(layerWeight.size()); ++layer) {
        std::int32_t stateHash = 0;
        float normalizedTime = 0;
        if (!CheckAnimStateChanged(layer, stateHash, normalizedTime)) continue;
        const Bytes block = ParameterBlock(false);
        const float weight = layerWeight[static_cast<std::size_t>(layer)];
        if (isServer())
            SetAnimForClient(stateHash, normalizedTime, layer, weight, block);
        else
            SetAnimForServer(stateHash, normalizedTime, layer, weight, block);
    }
    // Compared with the last speed sent, so a steady speed costs no messages.
    if (std::fabs(a->speed() - lastSpeed) > 0.001f) {
        lastSpeed = a->speed();
        if (isServer())
            NetworkanimaSpeed(lastSpeed);
        else
            SetAnimatorSpeed(lastSpeed);
    }
}

void NetworkAnimator::HandleAnimator(std::int32_t stateHash, float normalizedTime, std::int32_t layer, float weight,
                                     const Bytes& parameters) {
    // The instance that drives the animator already has these values, and a relayed copy would set
    // it back to an older state.
    if (OwnsClientDriven()) return;
    Engine::Animator* a = Live();
    if (!a) return;
    // A hash of 0 asks for no jump. The weight and the parameters below are still taken.
    if (stateHash != 0 && a->enabled()) a->Play(stateHash, layer, normalizedTime);
    a->SetLayerWeight(layer, weight);
    NetworkReader reader(ArraySegment(parameters.data(), 0, static_cast<std::int32_t>(parameters.size())));
    ReadParameters(reader);
}

void NetworkAnimator::HandleSetParams(const Bytes& parameters) {
    // No check for an animator is needed here, as ReadParameters applies nothing without one.
    if (OwnsClientDriven()) return;
    NetworkReader reader(ArraySegment(parameters.data(), 0, static_cast<std::int32_t>(parameters.size())));
    ReadParameters(reader);
}

// ---- server side of client-driven changes -------------------------------------------------

void NetworkAnimator::RpcMethodSetAnimForServer(std::int32_t stateHash, float normalizedTime, std::int32_t layer,
                                                float weight, Bytes parameters) {
    // Only a client-driven animator accepts state from a client; for a server-driven one the call
    // is dropped.
    if (!authority()) return;
    // Applied here and relayed to everyone: a value that is not a number goes nowhere.
    if (RefuseInput(std::isfinite(normalizedTime) && std::isfinite(weight) &&
                    FiniteParameters(animatorParams, parameters)))
        return;
    HandleAnimator(stateHash, normalizedTime, layer, weight, parameters);
    SetAnimForClient(stateHash, normalizedTime, layer, weight, parameters);
}

void NetworkAnimator::RpcMethodSetAnimaParamsForServer(Bytes parameters) {
    if (!authority()) return;
    // Checked before anything is applied, so a block with one bad float is refused whole rather
    // than half applied.
    if (RefuseInput(FiniteParameters(animatorParams, parameters))) return;
    HandleSetParams(parameters);
    SetAnimParamsForClient(parameters);
}

void NetworkAnimator::RpcMethodSetAnimTriggerForServer(std::int32_t hash) {
    if (!authority()) return;
    // A host that owns the object has already applied the trigger in ChangeTrigger. Setting it
    // again after the animator consumed it would fire it twice.
    if (!isOwner())
        if (Engine::Animator* a = Live()) a->SetTrigger(hash);
    SetAnimTriggerForClient(hash);
}

void NetworkAnimator::RpcMethodResetAnimTriggerForServer(std::int32_t hash) {
    if (!authority()) return;
    if (!isOwner())
        if (Engine::Animator* a = Live()) a->ResetTrigger(hash);
    ResetAnimTriggerForClient(hash);
}

void NetworkAnimator::RpcMethodSetAnimatorSpeed(float speed) {
    // As for the other calls from a client: only a client-driven animator takes its speed from one.
    if (!authority()) return;
    if (RefuseInput(std::isfinite(speed))) return;
    // Set directly, because OnSpeedChanged returns early on a server and would not do it.
    if (Engine::Animator* a = Live()) a->SetSpeed(speed);
    NetworkanimaSpeed(speed);
}

// ---- client side ----------------------------------------------------------------------------

void NetworkAnimator::RpcMethodSetAnimForClient(std::int32_t stateHash, float normalizedTime, std::int32_t layer,
                                                float weight, Bytes parameters) {
    HandleAnimator(stateHash, normalizedTime, layer, weight, parameters);
}

void NetworkAnimator::RpcMethodSetAnimParamsForClient(Bytes parameters) { HandleSetParams(parameters); }

void NetworkAnimator::RpcMethodSetAnimTriggerForClient(std::int32_t hash) {
    // A server, host included, has already applied the trigger before sending it, and the owner
    // did so when it asked. Only the remaining clients act on the call.
    if (isServer() || OwnsClientDriven()) return;
    if (Enabled()) Live()->SetTrigger(hash);
}

void NetworkAnimator::RpcMethodResetAnimTriggerForClient(std::int32_t hash) {
    if (isServer() || OwnsClientDriven()) return;
    if (Enabled()) Live()->ResetTrigger(hash);
}

// ---- triggers and speed ---------------------------------------------------------------------

void NetworkAnimator::SetTrigger(std::int32_t hash) { ChangeTrigger(hash, true); }

void NetworkAnimator::ResetTrigger(std::int32_t hash) { ChangeTrigger(hash, false); }

// Common path for setting and resetting. A client-driven animator accepts this only from the
// client that owns it, a server-driven one only from the server; other callers get a warning and
// nothing changes.
void NetworkAnimator::ChangeTrigger(std::int32_t hash, bool set) {
    Engine::Animator* a = Live();
    const auto apply = [&] {
        // Without a live animator nothing is applied here, but the trigger is still sent to the
        // others.
        if (!a) return;
        if (set)
            a->SetTrigger(hash);
        else
            a->ResetTrigger(hash);
    };
    if (authority()) {
        if (!isClient()) {
            Engine::Log::Warning(set ? "试图在服务器上为客户端控制的动画器设置动画。"
                                     : "试图在服务器上为客户端控制的动画器重置动画。");
            return;
        }
        if (!isOwner()) {
            Engine::Log::Warning("只有拥有权限的客户端才能设置动画。");
            return;
        }
        if (set)
            SetAnimTriggerForServer(hash);
        else
            ResetAnimTriggerForServer(hash);
        // The owner applies its trigger at once instead of waiting for the server, which is why
        // the relayed call must skip it.
        apply();
        return;
    }
    if (!isServer()) {
        Engine::Log::Warning(set ? "试图在客户端为服务器控制的动画器设置动画。" : "试图在客户端重置服务器控制的动画。");
        return;
    }
    apply();
    if (set)
        SetAnimTriggerForClient(hash);
    else
        ResetAnimTriggerForClient(hash);
}

void NetworkAnimator::OnSpeedChanged(float, float now) {
    // The server set the speed itself and the owner is its source, so only the other clients
    // follow the synced value.
    if (isServer() || OwnsClientDriven()) return;
    if (Engine::Animator* a = Live()) a->SetSpeed(now);
}

// ---- spawn payload --------------------------------------------------------------------------

void NetworkAnimator::OnSerialize(NetworkWriter& writer, bool start) {
    SerializeSyncVars(writer, start);
    // The full state goes only into the spawn payload; later updates carry just the synced
    // variables, and animator changes travel as calls.
    if (!start) return;
    Engine::Animator* a = Live();
    const int layers = a ? a->layerCount() : 0;
    // No layer count is written, so both ends must arrive at the same number of layers for the
    // payload to be read correctly.
    for (int layer = 0; layer < layers && layer < static_cast<int>(layerWeight.size()); ++layer) {
        // During a transition the state being entered is written, so a new observer starts where
        // the animator is heading instead of in a state that is about to end.
        const Engine::AnimatorStateInfo state =
            a->IsInTransition(layer) ? a->GetNextAnimatorStateInfo(layer) : a->GetCurrentAnimatorStateInfo(layer);
        writer.WriteInt(state.fullPathHash);
        writer.WriteFloat(state.normalizedTime);
        writer.WriteFloat(a->GetLayerWeight(layer));
    }
    // All parameters are forced, since the receiver has no earlier values to which changes could
    // be added.
    if (a) WriteParameters(writer, true);
}

void NetworkAnimator::OnDeserialize(NetworkReader& reader, bool start) {
    DeserializeSyncVars(reader, start);
    if (!start) return;
    Engine::Animator* a = Live();
    const int layers = a ? a->layerCount() : 0;
    for (int layer = 0; layer < layers && layer < static_cast<int>(layerWeight.size()); ++layer) {
        // The order of hash, time, weight and then parameters must match OnSerialize.
        const std::int32_t hash = reader.ReadInt();
        const float normalizedTime = reader.ReadFloat();
        const float weight = reader.ReadFloat();
        a->SetLayerWeight(layer, weight);
        // Weight and state are set before the parameters are read, so the parameters act on the
        // state just entered.
        if (hash != 0) a->Play(hash, layer, normalizedTime);
    }
    if (a) ReadParameters(reader);
}

}  // namespace Corvane::Net

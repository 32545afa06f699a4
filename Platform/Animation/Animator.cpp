// Animator: layers of named states advanced by the frame loop, parameters and transitions.
#include <corvane/platform/Animation/Animator.h>

#include <algorithm>
#include <cmath>

#include <corvane/platform/Log.h>
#include <corvane/platform/Time.h>

namespace Engine {

// FNV-1a xors each byte in before multiplying. The arithmetic is unsigned so that overflow wraps
// modulo 2^32, and reading the bytes as unsigned char keeps those above 127 from being
// sign-extended.
int Animator::StringToHash(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 16777619u;
    }
    return static_cast<int>(hash);
}

// The base layer is made here, so it has index 0 before any content or code adds layers.
Animator::Animator() { AddLayer("Base Layer", 1.0f); }

// Names are not checked for duplicates; GetLayerIndex finds the first of several equal ones.
int Animator::AddLayer(std::string name, float weight) {
    Layer layer;
    layer.name = std::move(name);
    layer.weight = std::clamp(weight, 0.0f, 1.0f);
    layers.push_back(std::move(layer));
    return static_cast<int>(layers.size()) - 1;
}

bool Animator::AddState(std::string name, float lengthSeconds, int layerIndex, bool loop, float stateSpeed) {
    // Written as a negated comparison so that a NaN length is refused too. AdvanceLayer divides by
    // the length, so it must be above zero.
    if (layerIndex < 0 || layerIndex >= layerCount() || name.empty() || !(lengthSeconds > 0.0f)) return false;
    Layer& layer = layers[layerIndex];
    const int shortHash = StringToHash(name);
    if (FindState(layer, shortHash) >= 0) return false;
    State state;
    // The full path has to be hashed before the name is moved into the state below.
    state.fullPathHash = StringToHash(layer.name + "." + name);
    state.shortNameHash = shortHash;
    state.name = std::move(name);
    state.length = lengthSeconds;
    state.speed = stateSpeed;
    state.loop = loop;
    layer.states.push_back(std::move(state));
    // Only a layer without a current state takes this branch, so later states leave the playing
    // one alone.
    if (layer.current < 0) {
        layer.current = 0;
        layer.time = 0.0f;
    }
    return true;
}

// Both states must already be on the layer, because names are resolved to indexes here. The order
// of the calls is also the priority: AdvanceLayer takes the first transition that qualifies.
bool Animator::AddTransition(std::string_view from, std::string_view to, std::vector<AnimatorCondition> conditions,
                             float durationSeconds, float exitTime, int layerIndex) {
    if (layerIndex < 0 || layerIndex >= layerCount()) return false;
    Layer& layer = layers[layerIndex];
    Transition transition;
    transition.from = from.empty() ? -1 : FindState(layer, StringToHash(from));
    transition.to = FindState(layer, StringToHash(to));
    // A named source that was not found also yields -1, the mark for any state, so it must be
    // refused here or the transition would apply everywhere.
    if ((!from.empty() && transition.from < 0) || transition.to < 0) return false;
    transition.conditions = std::move(conditions);
    transition.duration = std::max(0.0f, durationSeconds);
    transition.exitTime = exitTime;
    layer.transitions.push_back(std::move(transition));
    return true;
}

bool Animator::AddParameter(std::string name, AnimatorParameterType type, bool curve) {
    if (name.empty()) return false;
    const int hash = StringToHash(name);
    // Uniqueness is judged by hash, since every later lookup goes by hash alone.
    for (const auto& p : params)
        if (p.nameHash == hash) return false;
    AnimatorParameter parameter;
    parameter.name = std::move(name);
    parameter.nameHash = hash;
    parameter.type = type;
    parameter.curve = curve;
    params.push_back(std::move(parameter));
    // The values run parallel to the parameters, index for index, so both vectors must grow
    // together.
    values.push_back({});
    return true;
}

std::string Animator::GetLayerName(int layer) const {
    const Layer* l = FindLayer(layer);
    return l ? l->name : std::string();
}

int Animator::GetLayerIndex(std::string_view name) const {
    for (int i = 0; i < layerCount(); ++i)
        if (layers[i].name == name) return i;
    return -1;
}

float Animator::GetLayerWeight(int layer) const {
    const Layer* l = FindLayer(layer);
    return l ? l->weight : 0.0f;
}

void Animator::SetLayerWeight(int layer, float weight) {
    if (layer >= 0 && layer < layerCount()) layers[layer].weight = std::clamp(weight, 0.0f, 1.0f);
}

bool Animator::HasState(int layer, int stateHash) const {
    const Layer* l = FindLayer(layer);
    return l && FindState(*l, stateHash) >= 0;
}

const Animator::Layer* Animator::FindLayer(int layer) const {
    return layer >= 0 && layer < layerCount() ? &layers[layer] : nullptr;
}

// Accepts either hash, so "Run" and "Base Layer.Run" find the same state on the base layer. The
// index returned stays valid because states are only ever appended.
int Animator::FindState(const Layer& layer, int hash) {
    for (std::size_t i = 0; i < layer.states.size(); ++i)
        if (layer.states[i].shortNameHash == hash || layer.states[i].fullPathHash == hash) return static_cast<int>(i);
    return -1;
}

// Looks the state up first so that the warning can give its name; the overload by hash could only
// report a number.
void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    const Layer* l = FindLayer(layer);
    if (!l || FindState(*l, StringToHash(stateName)) < 0) {
        Log::Warning("Animator: no state \"" + std::string(stateName) + "\" on layer " + std::to_string(layer));
        return;
    }
    Play(StringToHash(stateName), layer, normalizedTime);
}

void Animator::Play(int stateHash, int layerIndex, float normalizedTime) {
    if (layerIndex < 0 || layerIndex >= layerCount()) {
        Log::Warning("Animator: no layer " + std::to_string(layerIndex));
        return;
    }
    Layer& layer = layers[layerIndex];
    const int state = FindState(layer, stateHash);
    if (state < 0) {
        Log::Warning("Animator: no state with hash " + std::to_string(stateHash) + " on layer " +
                     std::to_string(layerIndex));
        return;
    }
    layer.current = state;
    // An infinite or NaN start time would stick in every later addition, so it falls back to the
    // beginning.
    layer.time = std::isfinite(normalizedTime) ? normalizedTime : 0.0f;
    // Clearing the target is what ends a running transition, since IsInTransition and AdvanceLayer
    // test only this index.
    layer.next = -1;
    layer.fadeElapsed = layer.fadeDuration = 0.0f;
}

void Animator::CrossFade(std::string_view stateName, float durationSeconds, int layerIndex) {
    const Layer* l = FindLayer(layerIndex);
    const int state = l ? FindState(*l, StringToHash(stateName)) : -1;
    if (state < 0) {
        Log::Warning("Animator: no state \"" + std::string(stateName) + "\" on layer " + std::to_string(layerIndex));
        return;
    }
    // A zero, negative or NaN duration leaves nothing to fade over, so the switch is immediate.
    if (!(durationSeconds > 0.0f)) {
        Play(StringToHash(stateName), layerIndex, 0.0f);
        return;
    }
    StartTransition(layers[layerIndex], state, durationSeconds);
}

// Sets up a fade, or switches at once when the duration is zero. The current state stays in place
// during a fade, so a CrossFade in the middle of another one replaces the target and restarts the
// progress, still from the same source.
void Animator::StartTransition(Layer& layer, int target, float duration) {
    if (duration <= 0.0f) {
        layer.current = target;
        layer.time = 0.0f;
        layer.next = -1;
        return;
    }
    layer.next = target;
    layer.nextTime = 0.0f;
    layer.fadeElapsed = 0.0f;
    layer.fadeDuration = duration;
}

AnimatorStateInfo Animator::Info(const Layer& layer, int state, float time) const {
    AnimatorStateInfo info;
    // A layer without states has current -1 and gets the default info, with empty name and zero
    // hashes.
    if (state < 0 || state >= static_cast<int>(layer.states.size())) return info;
    const State& s = layer.states[state];
    info.name = s.name;
    info.fullPathHash = s.fullPathHash;
    info.shortNameHash = s.shortNameHash;
    info.length = s.length;
    info.speed = s.speed;
    info.loop = s.loop;
    info.normalizedTime = time;
    return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    const Layer* l = FindLayer(layer);
    return l ? Info(*l, l->current, l->time) : AnimatorStateInfo{};
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    const Layer* l = FindLayer(layer);
    return l && l->next >= 0 ? Info(*l, l->next, l->nextTime) : AnimatorStateInfo{};
}

bool Animator::IsInTransition(int layer) const {
    const Layer* l = FindLayer(layer);
    return l && l->next >= 0;
}

AnimatorTransitionInfo Animator::GetAnimatorTransitionInfo(int layer) const {
    AnimatorTransitionInfo info;
    const Layer* l = FindLayer(layer);
    if (!l || l->next < 0) return info;
    const std::string from = l->current >= 0 ? l->name + "." + l->states[l->current].name : std::string();
    // Builds the text from full state paths, for example "Base Layer.Idle -> Base Layer.Run", and
    // hashes it like any other name.
    info.fullPathHash = StringToHash(from + " -> " + l->name + "." + l->states[l->next].name);
    info.durationSeconds = l->fadeDuration;
    // With 0.1 s elapsed of a 0.4 s fade this gives 0.25.
    info.normalizedTime = l->fadeDuration > 0.0f ? std::min(1.0f, l->fadeElapsed / l->fadeDuration) : 1.0f;
    return info;
}

// All conditions must hold together, so an empty list holds at once. A condition on an undeclared
// parameter fails without a warning, which keeps the frame loop from logging it on every check.
bool Animator::ConditionsHold(const Transition& transition) const {
    for (const auto& condition : transition.conditions) {
        const int hash = StringToHash(condition.parameter);
        int index = -1;
        for (std::size_t i = 0; i < params.size(); ++i)
            if (params[i].nameHash == hash) index = static_cast<int>(i);
        if (index < 0) return false;
        const AnimatorParameter& p = params[index];
        const Value& v = values[index];
        const float number = p.type == AnimatorParameterType::Float ? v.f : static_cast<float>(v.i);
        // If and IfNot also work on numbers, where anything but zero counts as true.
        const bool flag =
            p.type == AnimatorParameterType::Bool || p.type == AnimatorParameterType::Trigger ? v.b : number != 0.0f;
        switch (condition.mode) {
            case AnimatorConditionMode::If:
                if (!flag) return false;
                break;
            case AnimatorConditionMode::IfNot:
                if (flag) return false;
                break;
            case AnimatorConditionMode::Greater:
                if (!(number > condition.threshold)) return false;
                break;
            case AnimatorConditionMode::Less:
                if (!(number < condition.threshold)) return false;
                break;
            case AnimatorConditionMode::Equals:
                if (number != condition.threshold) return false;
                break;
            case AnimatorConditionMode::NotEqual:
                if (number == condition.threshold) return false;
                break;
        }
    }
    return true;
}

// Clears each trigger the transition names, whatever the condition's mode. It runs only once a
// transition has been chosen, so a trigger survives checks that fail on another condition.
void Animator::ConsumeTriggers(const Transition& transition) {
    for (const auto& condition : transition.conditions) {
        const int hash = StringToHash(condition.parameter);
        for (std::size_t i = 0; i < params.size(); ++i)
            if (params[i].nameHash == hash && params[i].type == AnimatorParameterType::Trigger) values[i].b = false;
    }
}

void Animator::AdvanceLayer(Layer& layer, float seconds) {
    if (layer.current < 0) return;
    // Adds the share of one play that has passed: 0.5 s at speed 1 in a 2 s state adds 0.25. A
    // looping state counts on past 1, while any other stops there and holds its end.
    auto step = [&](int state, float& time) {
        const State& s = layer.states[state];
        time += seconds * s.speed / s.length;
        if (!s.loop) time = std::min(time, 1.0f);
    };
    step(layer.current, layer.time);
    if (layer.next >= 0) {
        // The target plays along during the fade, so its time is already under way when it becomes
        // the current state.
        step(layer.next, layer.nextTime);
        // The fade runs on the animator's scaled seconds but ignores the speeds of the two states.
        layer.fadeElapsed += seconds;
        if (layer.fadeElapsed >= layer.fadeDuration) {
            layer.current = layer.next;
            layer.time = layer.nextTime;
            layer.next = -1;
            layer.fadeElapsed = layer.fadeDuration = 0.0f;
        }
        // This also covers the step in which a fade ends, so the next transition can start on the
        // following advance at the earliest.
        return;  // no new transition starts while one runs
    }
    for (const Transition& transition : layer.transitions) {
        if (transition.from >= 0 && transition.from != layer.current) continue;
        // A transition from any state does not re-enter its own target; otherwise a condition that
        // stays true would restart that state again and again.
        if (transition.from < 0 && transition.to == layer.current) continue;
        // The time is compared without wrapping, so a looping state at 2.1 has passed an exit time
        // of 0.75 and need not reach it again in this loop.
        if (transition.exitTime >= 0.0f && layer.time < transition.exitTime) continue;
        if (transition.conditions.empty() && transition.exitTime < 0.0f) continue;  // would fire forever
        if (!ConditionsHold(transition)) continue;
        // Triggers are used up before the switch, so that one setting starts one transition on
        // this layer. Layers advance in order, so a later layer no longer sees a trigger consumed
        // here.
        ConsumeTriggers(transition);
        StartTransition(layer, transition.to, transition.duration);
        // At most one transition starts per layer and advance, even when a zero duration has
        // already completed it.
        break;
    }
}

void Animator::Advance(float seconds) {
    // Ignores zero, negative and NaN steps. A playback speed of 0 still gets past this: times
    // stand still, but transitions are checked and can start.
    if (!(seconds > 0.0f)) return;
    const float scaled = seconds * playbackSpeed;
    for (Layer& layer : layers) AdvanceLayer(layer, scaled);
}

// Layers go in before states because states name their layer by index: 0 is the base layer and 1
// the first declared layer, if no other was added before. A state that is refused is logged and
// the rest are still added.
void Animator::OnCreate() {
    for (const auto& layer : layerList) AddLayer(layer.name, layer.weight);
    for (const auto& state : stateList)
        if (!AddState(state.name, state.length, state.layer, state.loop, state.speed))
            Log::Warning("Animator: cannot add the state \"" + state.name + "\" to layer " +
                         std::to_string(state.layer));
}

void Animator::Update() { Advance(Time::deltaTime()); }

// Finds the index shared by the parameter and value vectors. The kind must match as well, since
// each kind uses its own field of Value. On -1 the setters change nothing and the getters return
// zero or false.
int Animator::FindParameter(int hash, AnimatorParameterType type, const char* operation) const {
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (params[i].nameHash != hash) continue;
        if (params[i].type == type) return static_cast<int>(i);
        Log::Warning(std::string("Animator: ") + operation + " on parameter \"" + params[i].name +
                     "\" of another kind");
        return -1;
    }
    Log::Warning(std::string("Animator: ") + operation + " on unknown parameter hash " + std::to_string(hash));
    return -1;
}

void Animator::SetFloat(int hash, float value) {
    if (int i = FindParameter(hash, AnimatorParameterType::Float, "SetFloat"); i >= 0) values[i].f = value;
}
float Animator::GetFloat(int hash) const {
    const int i = FindParameter(hash, AnimatorParameterType::Float, "GetFloat");
    return i >= 0 ? values[i].f : 0.0f;
}
void Animator::SetInteger(int hash, int value) {
    if (int i = FindParameter(hash, AnimatorParameterType::Int, "SetInteger"); i >= 0) values[i].i = value;
}
int Animator::GetInteger(int hash) const {
    const int i = FindParameter(hash, AnimatorParameterType::Int, "GetInteger");
    return i >= 0 ? values[i].i : 0;
}
void Animator::SetBool(int hash, bool value) {
    if (int i = FindParameter(hash, AnimatorParameterType::Bool, "SetBool"); i >= 0) values[i].b = value;
}
bool Animator::GetBool(int hash) const {
    const int i = FindParameter(hash, AnimatorParameterType::Bool, "GetBool");
    return i >= 0 && values[i].b;
}
// The trigger stays set across frames until ConsumeTriggers or ResetTrigger clears it, so it may
// be set before the layer is able to react.
void Animator::SetTrigger(int hash) {
    if (int i = FindParameter(hash, AnimatorParameterType::Trigger, "SetTrigger"); i >= 0) values[i].b = true;
}
void Animator::ResetTrigger(int hash) {
    if (int i = FindParameter(hash, AnimatorParameterType::Trigger, "ResetTrigger"); i >= 0) values[i].b = false;
}
bool Animator::GetTrigger(int hash) const {
    const int i = FindParameter(hash, AnimatorParameterType::Trigger, "GetTrigger");
    return i >= 0 && values[i].b;
}

}  // namespace Engine

#pragma once
// Animator: the engine's animation state machine as a behaviour component. Headless: it plays
// nothing, it keeps the state a renderer (or a network animator) reads.
//
// A controller is built in code or from content: layers (the first one, "Base Layer", always
// exists) with a weight; states by name on each layer with a length in seconds, a speed and a
// loop flag; transitions between states, taken when their conditions on the parameters hold
// (and, with an exit time, once the source state has played that far); parameters of kind int,
// float, bool and trigger. Each frame (Update, on the frame loop's clock) every layer's current
// state advances by deltaTime × speed × state speed / length in normalized time (0 at the start,
// 1 at the end of one play; a looping state keeps counting: 2.5 is half-way through its third
// loop), a running transition advances and ends in its target, and a new transition may start.
// A trigger stays set until a transition consumes it or it is reset.
//
// Names are hashed with StringToHash; a state's full-path hash is the hash of
// "<layer name>.<state name>", its short hash that of the state name. The animator owns its
// controller data; nothing outside refers into it except through names and hashes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <corvane/platform/Behaviour.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Engine {

enum class AnimatorParameterType : std::uint8_t { Float, Int, Bool, Trigger };

struct AnimatorParameter {
    std::string name;
    int nameHash = 0;
    AnimatorParameterType type = AnimatorParameterType::Float;
    /// Driven by an animation curve (not set by code, so not synchronised).
    bool curve = false;
};

/// What a layer is playing (its current state, or the target of its transition).
struct AnimatorStateInfo {
    std::string name;
    int fullPathHash = 0;
    int shortNameHash = 0;
    float length = 0.0f;
    float speed = 1.0f;
    bool loop = false;
    float normalizedTime = 0.0f;
    [[nodiscard]] bool IsName(std::string_view stateName) const { return name == stateName; }
};

struct AnimatorTransitionInfo {
    /// Hash of "<layer>.<from> -> <layer>.<to>"; 0 when the layer is not in a transition.
    int fullPathHash = 0;
    /// Progress of the cross-fade, 0..1.
    float normalizedTime = 0.0f;
    float durationSeconds = 0.0f;
};

enum class AnimatorConditionMode : std::uint8_t { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    std::string parameter;
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0.0f;
};

/// A layer or a state as content declares them (a template's or scene's "fields").
struct AnimatorLayerDesc {
    std::string name;
    float weight = 1.0f;
};
struct AnimatorStateDesc {
    std::string name;
    float length = 1.0f;
    int layer = 0;
    bool loop = false;
    float speed = 1.0f;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(AnimatorLayerDesc, name, weight)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(AnimatorStateDesc, name, length, layer, loop, speed)

class Animator : public Behaviour {
public:
    /// Layers (after the base layer) and states declared by content; added when the animator is
    /// created, in this order, as if by AddLayer and AddState.
    std::vector<AnimatorLayerDesc> layerList;
    std::vector<AnimatorStateDesc> stateList;

    static void Reflect(TypeBuilder<Animator>& type) {
        type.Field("layers", &Animator::layerList).Field("states", &Animator::stateList);
    }

    /// The engine's name hash (FNV-1a over the UTF-8 bytes, as a signed 32-bit value).
    static int StringToHash(std::string_view name);

    Animator();

    // ---- controller ---------------------------------------------------------------------
    /// Adds a layer and returns its index. Weight is clamped to 0..1.
    int AddLayer(std::string name, float weight = 1.0f);
    /// Adds a state to a layer; the first state of a layer is its default state, entered at
    /// once. False when the layer does not exist, the name is empty or already on the layer, or
    /// the length is not positive.
    bool AddState(std::string name, float lengthSeconds, int layer = 0, bool loop = false, float stateSpeed = 1.0f);
    /// A transition from state `from` (or from any state when `from` is empty) to `to` on a
    /// layer, cross-fading over `durationSeconds`. With `exitTime` ≥ 0 it may only start once
    /// the source has reached that normalized time. False when a state is missing.
    bool AddTransition(std::string_view from, std::string_view to, std::vector<AnimatorCondition> conditions = {},
                       float durationSeconds = 0.0f, float exitTime = -1.0f, int layer = 0);
    /// Declares a parameter; false when the name is empty or taken.
    bool AddParameter(std::string name, AnimatorParameterType type, bool curve = false);

    [[nodiscard]] int layerCount() const { return static_cast<int>(layers.size()); }
    [[nodiscard]] std::string GetLayerName(int layer) const;
    /// Index of the layer with this name, or -1.
    [[nodiscard]] int GetLayerIndex(std::string_view name) const;
    [[nodiscard]] float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);
    [[nodiscard]] bool HasState(int layer, int stateHash) const;
    [[nodiscard]] const std::vector<AnimatorParameter>& parameters() const { return params; }
    [[nodiscard]] int parameterCount() const { return static_cast<int>(params.size()); }

    // ---- playback ----------------------------------------------------------------------
    /// Switches a layer to a state at once (any transition is dropped) from `normalizedTime`.
    /// An unknown state or layer logs a warning and changes nothing.
    void Play(std::string_view stateName, int layer = 0, float normalizedTime = 0.0f);
    /// The same by short-name or full-path hash.
    void Play(int stateHash, int layer = 0, float normalizedTime = 0.0f);
    /// Starts a transition to a state over `durationSeconds` (0: the same as Play).
    void CrossFade(std::string_view stateName, float durationSeconds, int layer = 0);

    [[nodiscard]] AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    /// The target of the running transition (an empty info outside transitions).
    [[nodiscard]] AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
    [[nodiscard]] bool IsInTransition(int layer) const;
    [[nodiscard]] AnimatorTransitionInfo GetAnimatorTransitionInfo(int layer) const;

    /// Playback speed of the whole animator (negative values are taken as 0).
    [[nodiscard]] float speed() const { return playbackSpeed; }
    void SetSpeed(float value) { playbackSpeed = value < 0.0f ? 0.0f : value; }

    /// Advances every layer by `seconds` of game time (× speed). Update does this each frame.
    void Advance(float seconds);

    // ---- parameters (by name or hash; an unknown name or a kind mismatch logs a warning) --
    void SetFloat(std::string_view name, float value) { SetFloat(StringToHash(name), value); }
    void SetFloat(int hash, float value);
    [[nodiscard]] float GetFloat(std::string_view name) const { return GetFloat(StringToHash(name)); }
    [[nodiscard]] float GetFloat(int hash) const;
    void SetInteger(std::string_view name, int value) { SetInteger(StringToHash(name), value); }
    void SetInteger(int hash, int value);
    [[nodiscard]] int GetInteger(std::string_view name) const { return GetInteger(StringToHash(name)); }
    [[nodiscard]] int GetInteger(int hash) const;
    void SetBool(std::string_view name, bool value) { SetBool(StringToHash(name), value); }
    void SetBool(int hash, bool value);
    [[nodiscard]] bool GetBool(std::string_view name) const { return GetBool(StringToHash(name)); }
    [[nodiscard]] bool GetBool(int hash) const;
    void SetTrigger(std::string_view name) { SetTrigger(StringToHash(name)); }
    void SetTrigger(int hash);
    void ResetTrigger(std::string_view name) { ResetTrigger(StringToHash(name)); }
    void ResetTrigger(int hash);
    /// Whether a trigger is set (not yet consumed).
    [[nodiscard]] bool GetTrigger(int hash) const;

protected:
    void OnCreate() override;
    void Update() override;

private:
    struct State {
        std::string name;
        int fullPathHash = 0;
        int shortNameHash = 0;
        float length = 1.0f;
        float speed = 1.0f;
        bool loop = false;
    };
    struct Transition {
        int from = -1;  // -1: any state
        int to = 0;
        std::vector<AnimatorCondition> conditions;
        float duration = 0.0f;
        float exitTime = -1.0f;
    };
    struct Layer {
        std::string name;
        float weight = 1.0f;
        std::vector<State> states;
        std::vector<Transition> transitions;
        int current = -1;
        float time = 0.0f;  // normalized time of the current state
        int next = -1;      // target of a running transition, or -1
        float nextTime = 0.0f;
        float fadeElapsed = 0.0f;
        float fadeDuration = 0.0f;
    };
    struct Value {
        float f = 0.0f;
        int i = 0;
        bool b = false;
    };

    [[nodiscard]] const Layer* FindLayer(int layer) const;
    [[nodiscard]] static int FindState(const Layer& layer, int hash);
    [[nodiscard]] int FindParameter(int hash, AnimatorParameterType type, const char* operation) const;
    [[nodiscard]] bool ConditionsHold(const Transition& transition) const;
    void ConsumeTriggers(const Transition& transition);
    void StartTransition(Layer& layer, int target, float duration);
    [[nodiscard]] AnimatorStateInfo Info(const Layer& layer, int state, float time) const;
    void AdvanceLayer(Layer& layer, float seconds);

    std::vector<Layer> layers;
    std::vector<AnimatorParameter> params;
    std::vector<Value> values;
    float playbackSpeed = 1.0f;
};

}  // namespace Engine

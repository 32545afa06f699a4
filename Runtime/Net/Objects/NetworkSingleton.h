#pragma once
// NetworkSingleton<T>: a network behaviour of which one instance per scene is reachable through
// Instance(), found among the active objects of the loaded scenes or created on a new scene
// object named after T; a second one logs "单例重复！" and loses its component. It goes with its
// scene. Derive as `class Scoreboard : public NetworkSingleton<Scoreboard>`.
#include <corvane/framework/Singleton/SingletonBase.h>
#include <corvane/net/objects/NetworkBehaviour.h>

namespace Corvane::Net {

template <class T>
class NetworkSingleton : public SingletonBase<T, false, NetworkBehaviour> {
public:
    void CorvaneProcessor() {}
};

}  // namespace Corvane::Net

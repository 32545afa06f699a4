#pragma once
// SceneSingleton<T>: base of a behaviour of which one instance lives per scene; it dies with its
// scene, and the next access finds or creates a new one. Derive as
// `class Foo : public SceneSingleton<Foo>`.
#include <corvane/framework/Singleton/SingletonBase.h>

namespace Corvane {

template <class T>
class SceneSingleton : public SingletonBase<T, false> {};

}  // namespace Corvane

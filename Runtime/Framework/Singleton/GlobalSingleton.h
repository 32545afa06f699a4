#pragma once
// GlobalSingleton<T>: base of a behaviour of which one instance lives for the whole run; its
// scene object survives scene changes. Derive as `class Foo : public GlobalSingleton<Foo>`.
#include <corvane/framework/Singleton/SingletonBase.h>

namespace Corvane {

template <class T>
class GlobalSingleton : public SingletonBase<T, true> {};

}  // namespace Corvane

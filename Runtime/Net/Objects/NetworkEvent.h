#pragma once
// The lifecycle notifications a network behaviour can listen to. The network object calls them
// on every behaviour that implements the matching interface, in behaviour order.
namespace Corvane::Interface {

/// Marker of everything that takes part in the network lifecycle (every network behaviour).
class NetworkEvent {
public:
    virtual ~NetworkEvent() = default;
};

/// The server spawned the object.
class IStartServer : public virtual NetworkEvent {
public:
    virtual void OnStartServer() = 0;
};
/// The server despawned or destroyed it.
class IStopServer : public virtual NetworkEvent {
public:
    virtual void OnStopServer() = 0;
};
/// The client half spawned it (once per spawn).
class IStartClient : public virtual NetworkEvent {
public:
    virtual void OnStartClient() = 0;
};
/// The client half removed it.
class IStopClient : public virtual NetworkEvent {
public:
    virtual void OnStopClient() = 0;
};
/// This process became its owner.
class IStartAuthority : public virtual NetworkEvent {
public:
    virtual void OnStartAuthority() = 0;
};
/// This process stopped being its owner.
class IStopAuthority : public virtual NetworkEvent {
public:
    virtual void OnStopAuthority() = 0;
};

}  // namespace Corvane::Interface

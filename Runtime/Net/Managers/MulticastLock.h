#pragma once
// MulticastLock: the platform hook that keeps a phone's Wi-Fi delivering broadcast datagrams
// while discovery answers. Android drops them to save power unless a Wi-Fi multicast lock is
// held; other systems deliver them anyway, so there Acquire does nothing and reports the lock
// as not held. Owned by the discovery component that listens.
namespace Corvane::Net {

class MulticastLock {
public:
    MulticastLock() = default;
    MulticastLock(const MulticastLock&) = delete;
    MulticastLock& operator=(const MulticastLock&) = delete;
    ~MulticastLock() { Release(); }

    /// Takes the lock when the platform has one and it is not held yet; a failure leaves it not held.
    void Acquire();
    void Release();
    [[nodiscard]] bool hasMulticastLock() const { return held; }

private:
    bool held = false;
};

}  // namespace Corvane::Net

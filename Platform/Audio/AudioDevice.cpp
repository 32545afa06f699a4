/*
 * Holds the process's current device, the output choice and the master volume in function-local
 * statics. Current opens a device on demand and gives it the stored volume, while SetOutput only
 * records the choice and drops the shared reference, leaving the opening to the next Current call.
 */
#include <corvane/platform/Audio/AudioDevice.h>

#include <algorithm>

#include <corvane/platform/Audio/OpenAlAudioDevice.h>
#include <corvane/platform/Audio/SilentAudioDevice.h>
#include <corvane/platform/Log.h>

namespace Engine {
namespace {

// The process's current device and the choice for the next opening (main thread only).
std::shared_ptr<AudioDevice>& CurrentSlot() {
    static std::shared_ptr<AudioDevice> current;
    return current;
}
AudioDevice::Output& Choice() {
    static AudioDevice::Output output = AudioDevice::Output::Automatic;
    return output;
}
float& Master() {
    static float volume = 1.0f;
    return volume;
}

}  // namespace

void AudioDevice::SetOutput(Output output) {
    Choice() = output;
    CurrentSlot().reset();
}

std::shared_ptr<AudioDevice> AudioDevice::Current() {
    auto& current = CurrentSlot();
    if (current) return current;
    if (Choice() == Output::Automatic) current = OpenSystemOutput();
    // Covers both the Silent choice and a system output that did not open.
    if (!current) current = OpenSilent();
    current->SetMasterGain(Master());
    Log::Info("Audio output: " + current->name());
    return current;
}

void AudioDevice::SetMasterVolume(float volume) {
    // Stored even when no device is open, for Current to apply later; 1.5 is kept as 1.0.
    Master() = std::clamp(volume, 0.0f, 1.0f);
    if (auto& current = CurrentSlot()) current->SetMasterGain(Master());
}

float AudioDevice::masterVolume() { return Master(); }

std::shared_ptr<AudioDevice> AudioDevice::OpenSystemOutput() { return OpenAlAudioDevice::Open(); }

std::shared_ptr<AudioDevice> AudioDevice::OpenSilent() { return std::make_shared<SilentAudioDevice>(); }

}  // namespace Engine

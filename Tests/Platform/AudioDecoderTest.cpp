/*
 * Encodes short tones in memory, decodes them and checks format, channels, rate, length and
 * loudness, then checks that damaged or foreign bytes are refused with a telling reason. Decoded
 * clips are then played on devices: the silent one, and OpenAL steered through environment
 * variables, so that no sound card is needed. Those variables, the chosen output and the listener
 * volume are shared by the whole process, so tests set them just before opening a device and put
 * the variables back straight after.
 */
#include <AL/al.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <corvane/platform/Audio/AudioClip.h>
#include <corvane/platform/Audio/AudioDecoder.h>
#include <corvane/platform/Audio/AudioDevice.h>
#include <corvane/platform/Audio/AudioListener.h>
#include <corvane/platform/Log.h>
#include "Tests/Platform/AudioTestClips.h"
#include "Tests/Platform/PlatformFixture.h"

namespace {

using Engine::AudioDecodeError;
using Engine::AudioDecoder;

TEST(AudioDecoderTest, DecodesTheThreeFormats) {
    struct Case {
        const char* format;
        std::vector<std::uint8_t> bytes;
        int channels;
        int rate;
    };
    // Covers mono, stereo and six channels, and both integer and float samples. Only the
    // six-channel clip lasts 0.25 s; the length check below tells it apart by its channel count.
    const Case cases[] = {
        {"wav", AudioTest::Wav(0.5, 1, 22050), 1, 22050},
        {"wav", AudioTest::EncodeTone(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.5, 2, 44100), 2, 44100},
        {"flac", AudioTest::Flac(0.5, 2, 44100), 2, 44100},
        {"ogg", AudioTest::Ogg(0.5, 1, 22050), 1, 22050},
        {"wav", AudioTest::EncodeTone(SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 0.25, 6, 48000), 6, 48000},
    };
    for (const auto& c : cases) {
        const auto decoded = AudioDecoder::Decode(c.bytes);
        EXPECT_EQ(decoded.format, c.format);
        EXPECT_EQ(decoded.channels, c.channels);
        EXPECT_EQ(decoded.frequency, c.rate);
        EXPECT_NEAR(decoded.seconds(), c.channels == 6 ? 0.25 : 0.5, 0.01) << c.format;
        // The tone is there (a peak near the encoded amplitude), not silence.
        int peak = 0;
        // The cast gives std::abs and std::max plain ints, whatever the sample type.
        for (auto s : decoded.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        // The upper bound matters as much as the lower: it catches samples scaled too loud, for
        // example when float input is converted.
        EXPECT_GT(peak, 6000) << c.format;
        EXPECT_LT(peak, 10000) << c.format;
    }
}

TEST(AudioDecoderTest, RefusesWhatIsNotACompleteSupportedClip) {
    const auto wav = AudioTest::Wav(0.5);
    const auto flac = AudioTest::Flac(0.5);
    const auto ogg = AudioTest::Ogg(0.5);
    auto cut = [](const std::vector<std::uint8_t>& bytes, std::size_t size) {
        return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    // The reason is matched as a part of the error text. Cutting a WAV at 12 bytes leaves the
    // RIFF/WAVE signature with no chunks after it, and at 44 bytes a plain PCM header with no
    // samples. The halved files keep their signature, so the error must name the format instead of
    // calling the bytes unknown.
    const Case cases[] = {
        {"empty", {}, "not a WAV, FLAC or Ogg Vorbis file"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "not a WAV, FLAC or Ogg Vorbis file"},
        {"aiff", AudioTest::EncodeTone(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 0.1), "not a WAV, FLAC or Ogg Vorbis file"},
        {"wav header only", cut(wav, 12), "damaged or unsupported wav file"},
        {"flac cut in half", cut(flac, flac.size() / 2), "flac"},
        {"ogg cut in half", cut(ogg, ogg.size() / 2), "ogg"},
        {"wav without samples", cut(wav, 44), "wav"},
    };
    for (const auto& c : cases) {
        try {
            AudioDecoder::Decode(c.bytes);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const AudioDecodeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

class AudioClipTest : public PlatformTest {};

TEST_F(AudioClipTest, ClipNamesItselfInItsErrorsAndKnowsItsLength) {
    const auto bytes = AudioTest::Wav(1.5, 2, 11025);
    auto* clip = Engine::AudioClip::Decode("Theme", bytes);
    EXPECT_EQ(clip->name(), "Theme");
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), 11025);
    // 1.5 * 11025 is 16537.5, which the cast cuts to 16537 whole frames. The exact length is
    // therefore 16537 / 11025 s, slightly under 1.5. Samples are counted per channel, so stereo
    // does not double them.
    EXPECT_EQ(clip->samples(), static_cast<std::int64_t>(1.5 * 11025));
    EXPECT_DOUBLE_EQ(clip->lengthAsDouble(), 16537.0 / 11025.0);
    try {
        Engine::AudioClip::Decode("Broken", std::vector<std::uint8_t>{1, 2, 3});
        ADD_FAILURE();
    } catch (const AudioDecodeError& e) {
        EXPECT_NE(std::string(e.what()).find("audio clip \"Broken\""), std::string::npos);
    }
}

TEST_F(AudioClipTest, SilentDeviceWhenAskedFor) {
    Engine::AudioDevice::SetOutput(Engine::AudioDevice::Output::Silent);
    const auto device = Engine::AudioDevice::Current();
    EXPECT_EQ(device->name(), "silent");
    EXPECT_FALSE(device->audible());
    // Two calls must give two different voices, even where nothing is heard.
    EXPECT_NE(device->CreateVoice(), device->CreateVoice());
    EXPECT_EQ(Engine::AudioDevice::Current(), device);
}

// The OpenAL path with OpenAL Soft's own output-less back end ("null"), which mixes like a real
// device without a sound card; skipped where OpenAL Soft was built without it.
TEST_F(AudioClipTest, OpenAlDevicePlaysAndStops) {
    // OpenAL Soft takes its list of back ends from this variable, so it has to be set before the
    // device is opened.
    setenv("ALSOFT_DRIVERS", "null", 1);
    const auto device = Engine::AudioDevice::OpenSystemOutput();
    unsetenv("ALSOFT_DRIVERS");
    if (!device) GTEST_SKIP() << "no OpenAL output device opens here";
    EXPECT_TRUE(device->audible());
    auto* clip = Engine::AudioClip::Decode("Beep", AudioTest::Wav(2.0));
    auto* surround =
        Engine::AudioClip::Decode("Surround", AudioTest::EncodeTone(SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2.0, 6, 48000));
    const auto voice = device->CreateVoice();
    // An assertion, since everything after it needs a usable voice.
    ASSERT_NE(voice, 0u);
    device->Play(voice, *clip, 0.5, false, 0.3f);
    EXPECT_TRUE(device->IsSounding(voice));
    device->Pause(voice);
    EXPECT_FALSE(device->IsSounding(voice));
    // Reuses the paused voice for a clip with another channel count and rate, without a Stop in
    // between.
    device->Play(voice, *surround, 0.0, true, 1.0f);
    EXPECT_TRUE(device->IsSounding(voice));
    device->Stop(voice);
    EXPECT_FALSE(device->IsSounding(voice));
    device->DestroyVoice(voice);
}

// A machine whose sound library finds no card (here: ALSA told to use a card that does not
// exist): the libraries' complaints go into the log, none reaches the terminal, and sound falls
// back to the silent device.
TEST_F(AudioClipTest, NoSoundCardLeavesTheTerminalQuiet) {
    std::vector<std::string> logged;
    // The listener holds a reference to the local list, so it has to be removed before the test
    // returns, including by the skip below.
    const int token = Engine::Log::AddListener(
        [&](const std::string& message, const std::string&, Engine::LogLevel) { logged.push_back(message); });
    setenv("ALSOFT_DRIVERS", "alsa", 1);
    setenv("ALSA_CARD", "97", 1);
    // Empties stderr's buffer before the swap, so that earlier output does not land in the pipe
    // and count as terminal noise.
    std::fflush(stderr);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // Keeps the real stderr, so that descriptor 2 can be restored once the devices have been
    // tried.
    const int savedStderr = ::dup(2);
    ::dup2(pipeFds[1], 2);
    const auto device = Engine::AudioDevice::OpenSystemOutput();
    // The direct open above shows whether ALSA found an output; this goes through the automatic
    // choice, which must end at the silent device. Both run while stderr is redirected.
    Engine::AudioDevice::SetOutput(Engine::AudioDevice::Output::Automatic);
    const auto current = Engine::AudioDevice::Current();
    std::fflush(stderr);
    ::dup2(savedStderr, 2);
    ::close(savedStderr);
    ::close(pipeFds[1]);
    std::string terminal;
    char chunk[512];
    // The read ends only when no write end of the pipe is left open. Restoring descriptor 2 and
    // closing pipeFds[1] must therefore come first, or this loop would wait forever.
    for (ssize_t got; (got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;) terminal.append(chunk, got);
    ::close(pipeFds[0]);
    unsetenv("ALSOFT_DRIVERS");
    unsetenv("ALSA_CARD");
    Engine::Log::RemoveListener(token);
    if (device) GTEST_SKIP() << "this machine's ALSA opened an output anyway";
    EXPECT_EQ(terminal, "");
    EXPECT_EQ(current->name(), "silent");
    // rfind with position 0 tests for a prefix: the line must start with the log's own
    // introduction and mention ALSA somewhere after it.
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
        return line.rfind("audio: the sound libraries said: ", 0) == 0 && line.find("ALSA") != std::string::npos;
    })) << "the libraries' messages did not reach the log";
}

}  // namespace

namespace {

// Checks both directions: a volume set before a device is opened must be applied to it, and a
// later change must reach the device already open. Values above 1 are clamped to 1.
TEST_F(AudioClipTest, ListenerVolumeReachesEveryDeviceOpenedLater) {
    Engine::AudioListener::SetVolume(1.5f);
    EXPECT_EQ(Engine::AudioListener::volume(), 1.0f);
    Engine::AudioListener::SetVolume(0.25f);
    setenv("ALSOFT_DRIVERS", "null", 1);
    Engine::AudioDevice::SetOutput(Engine::AudioDevice::Output::Automatic);
    const auto device = Engine::AudioDevice::Current();
    unsetenv("ALSOFT_DRIVERS");
    // The gain is read from OpenAL itself, which makes sense only when an OpenAL device was opened
    // and not the silent one.
    if (device->audible()) {
        ALfloat gain = 0;
        alGetListenerf(AL_GAIN, &gain);
        EXPECT_FLOAT_EQ(gain, 0.25f);
        Engine::AudioListener::SetVolume(0.5f);
        alGetListenerf(AL_GAIN, &gain);
        EXPECT_FLOAT_EQ(gain, 0.5f);
    }
    // The volume is set through a static call and outlives this test, so it goes back to full.
    Engine::AudioListener::SetVolume(1.0f);
    Engine::AudioDevice::SetOutput(Engine::AudioDevice::Output::Silent);
}

}  // namespace

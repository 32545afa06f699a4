// Playback follows the frame clock (manual here), on the silent device and on OpenAL Soft's
// output-less back end alike.
#include <gtest/gtest.h>

#include <cstdlib>

#include <corvane/platform/Audio/AudioPlayback.h>
#include <corvane/platform/Audio/AudioSource.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Time.h>
#include "Tests/Platform/AudioTestClips.h"
#include "Tests/Platform/PlatformFixture.h"

namespace {

using Engine::AudioDevice;
using Engine::AudioPlayback;
using Engine::FrameLoop;

// The bool parameter picks the device: false is the silent one, true is OpenAL, so a TEST_P body
// here runs once per device with the same expected times.
class AudioPlaybackTest : public PlatformTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        if (GetParam()) {
            // OpenAL Soft reads this variable to choose its back end, so it has to be set before
            // Current() is called. It is cleared right afterwards so that it does not stay in the
            // process environment.
            setenv("ALSOFT_DRIVERS", "null", 1);
            AudioDevice::SetOutput(AudioDevice::Output::Automatic);
            const auto device = AudioDevice::Current();
            unsetenv("ALSOFT_DRIVERS");
            // The skip returns from SetUp, so clip stays null, and gtest then leaves out the test
            // body while TearDown still runs.
            if (!device->audible()) GTEST_SKIP() << "no OpenAL output device opens here";
        } else {
            AudioDevice::SetOutput(AudioDevice::Output::Silent);
        }
        // The clip lasts 1 s, and the times expected in the tests below are worked out from that
        // length.
        clip = Engine::AudioClip::Decode("Second", AudioTest::Wav(1.0, 1, 8000));
    }
    void TearDown() override {
        // The output setting outlives a single test, so it goes back to silent here rather than
        // leaking into the next one.
        AudioDevice::SetOutput(AudioDevice::Output::Silent);
        PlatformTest::TearDown();
    }
    /// Frames of 0.1 s up to `seconds` of unscaled time.
    static void Run(double seconds) {
        // Adding 0.5 makes the cast round to the nearest step: a product that came out just below
        // 23 would otherwise be cut to 22 steps.
        for (int i = 0; i < static_cast<int>(seconds * 10 + 0.5); ++i) FrameLoop::Step(0.1);
    }

    Engine::AudioClip* clip = nullptr;
};

TEST_P(AudioPlaybackTest, OneShotEndsWhenItsClipHasPlayed) {
    AudioPlayback playback;
    playback.Play(clip);
    Run(0.5);
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_NEAR(playback.time(), 0.5, 1e-6);
    // This brings the position to 0.9 s, and the next run takes it to 1.1 s. Neither check sits at
    // exactly 1.0 s, where rounding in the summed steps could decide the result.
    Run(0.4);
    EXPECT_TRUE(playback.isPlaying());
    Run(0.2);
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_FALSE(playback.isPaused());
    EXPECT_EQ(playback.time(), 0.0);
}

TEST_P(AudioPlaybackTest, LoopWrapsAndStoppingTheLoopEndsAtTheClipsEnd) {
    AudioPlayback playback;
    playback.SetLoop(true);
    playback.Play(clip);
    // Two full passes and 0.3 s of the third: 2.3 - 2 * 1.0 = 0.3.
    Run(2.3);
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_NEAR(playback.time(), 0.3, 1e-6);
    playback.SetLoop(false);  // goes on from 0.3, not from 2.3
    EXPECT_TRUE(playback.isPlaying());
    Run(0.6);
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_NEAR(playback.time(), 0.9, 1e-6);
    // 0.9 + 0.2 = 1.1 s, which is past the end, and without the loop the playback stops instead of
    // wrapping.
    Run(0.2);
    EXPECT_FALSE(playback.isPlaying());
}

TEST_P(AudioPlaybackTest, PauseHoldsThePositionAndTimeScaleDoesNotMatter) {
    AudioPlayback playback;
    // At scale 0 scaled time stands still, so the 0.4 s reached below can come only from unscaled
    // time.
    Engine::Time::SetTimeScale(0.0f);
    playback.Play(clip);
    Run(0.4);
    playback.Pause();
    EXPECT_TRUE(playback.isPaused());
    EXPECT_FALSE(playback.isPlaying());
    // This is much longer than the clip, so a position that kept running while paused could not
    // still read 0.4.
    Run(5.0);
    EXPECT_NEAR(playback.time(), 0.4, 1e-6);
    playback.UnPause();
    Run(0.3);
    EXPECT_NEAR(playback.time(), 0.7, 1e-6);
    // The seek leaves 0.05 s of the clip, so a single 0.1 s step is enough to end it.
    playback.SetTime(0.95);
    Run(0.1);
    EXPECT_FALSE(playback.isPlaying());
    playback.UnPause();  // not paused: nothing
    EXPECT_FALSE(playback.isPlaying());
}

TEST_P(AudioPlaybackTest, DestroyedClipStopsThePlayback) {
    AudioPlayback playback;
    playback.SetLoop(true);
    playback.Play(clip);
    Run(0.2);
    // No frame runs between the destruction and the checks: the playback has to notice at once
    // that its clip is gone, even while looping.
    Engine::Object::Destroy(clip);
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_EQ(playback.clip(), nullptr);
    playback.UnPause();
    playback.Play(nullptr);
    EXPECT_FALSE(playback.isPlaying());
    // Further frames must also cope with a playback whose clip no longer exists.
    Run(0.2);
}

TEST_P(AudioPlaybackTest, TheDeviceMirrorsTheModel) {
    const bool audible = GetParam();  // the silent device never sounds, whatever the model does
    AudioPlayback playback;
    playback.SetLoop(true);
    playback.Play(clip);
    const auto& device = playback.outputDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->audible(), audible);
    const auto voice = playback.outputVoice();
    // No frame has been stepped since Play, so the voice has to start within the call itself. The
    // same holds for Pause and UnPause below.
    EXPECT_EQ(device->IsSounding(voice), audible);
    playback.Pause();
    EXPECT_FALSE(device->IsSounding(voice));
    playback.UnPause();
    EXPECT_EQ(device->IsSounding(voice), audible);
    // The model decides the end (the mixer runs on real time, the test on the manual clock).
    playback.SetLoop(false);
    // The position is still 0 here, so 1.1 s passes the end of the clip.
    Run(1.1);
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_FALSE(device->IsSounding(voice));
}

// The lambda's result becomes the last part of the test name, so a failure tells which device it
// happened on.
INSTANTIATE_TEST_SUITE_P(Devices, AudioPlaybackTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OpenAl" : "Silent"; });

}  // namespace

namespace {

class AudioSourceTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        AudioDevice::SetOutput(AudioDevice::Output::Silent);
        source = Engine::SceneObject::Create("Speaker")->AddComponent<Engine::AudioSource>();
        source->SetClip(Engine::AudioClip::Decode("Beep", AudioTest::Wav(1.0, 1, 8000)));
    }
    Engine::AudioSource* source = nullptr;
};

TEST_F(AudioSourceTest, PlainFieldsReachThePlaybackAndTheClipEndsOnTheClock) {
    // These are plain members with no setter to react to the write, so Play has to read them
    // itself: the gain is already 0 before the first frame.
    source->loop = true;
    source->mute = true;
    source->SetVolume(0.4f);
    source->Play();
    EXPECT_EQ(source->state().gain(), 0.0f);
    FrameLoop::StepFrames(25, 0.1);  // 2.5 s
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(source->time(), 0.5, 1e-5);
    source->mute = false;
    source->loop = false;  // the next frame step hands both over, at 0.6 s into the clip
    FrameLoop::Step(0.1);
    EXPECT_FLOAT_EQ(source->state().gain(), 0.4f);
    EXPECT_FALSE(source->state().loop());
    // From 0.6 s, three steps reach 0.9 s, still inside the clip, and two more reach 1.1 s, past
    // its end.
    FrameLoop::StepFrames(3, 0.1);
    EXPECT_TRUE(source->isPlaying());
    FrameLoop::StepFrames(2, 0.1);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, DisablingStopsAndACliplessSourcePlaysNothing) {
    source->Play();
    FrameLoop::Step(0.1);
    source->SetEnabled(false);
    EXPECT_FALSE(source->isPlaying());
    source->SetEnabled(true);
    source->SetClip(nullptr);
    EXPECT_EQ(source->clip, "");
    // Playing without a clip is allowed and simply leaves the source stopped.
    source->Play();
    EXPECT_FALSE(source->isPlaying());
}

}  // namespace

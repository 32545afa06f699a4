// The audio manager over the sample content's "audios" bundle ("Theme", 4 s of Ogg Vorbis;
// "Click", 0.2 s of WAV), on the silent device with the manual clock.
#include <gtest/gtest.h>

#include <filesystem>

#include <corvane/framework/CoreKit/AudioManager.h>
#include <corvane/framework/CoreKit/FrameworkBoot.h>
#include <corvane/platform/Audio/AudioDevice.h>
#include <corvane/platform/Time.h>
#include "Tests/Framework/SampleContent.h"
#include "Tests/Framework/TestBundles.h"
#include "Tests/Platform/AudioTestClips.h"

namespace {

using Corvane::Core::AudioManager;
using Engine::AudioSource;

// The helpers compare raw pointers with what the manager's two lists hold: plays for pooled
// sources in use and stops for idle ones. A test follows a sound by watching its source move from
// the first list to the second.
class AudioManagerTest : public ContentTest {
protected:
    void SetUp() override {
        // The silent output is selected before the base set-up, so it is already in force when the
        // audio manager is fetched below.
        Engine::AudioDevice::SetOutput(Engine::AudioDevice::Output::Silent);
        ContentTest::SetUp();
        audio = Corvane::GlobalManager::Audio();
    }

    /// Plays once and waits until the clip has loaded and the source started.
    AudioSource* Once(const std::string& name) {
        // The callback fills this local through a reference. If the wait ends without a callback,
        // the result is null, so a test that depends on the source checks it first.
        AudioSource* given = nullptr;
        audio->PlayOnce(name, [&](AudioSource* s) { given = s; });
        RunUntil([&] { return given != nullptr; });
        return given;
    }
    /// Frames of 10 ms of game time (unscaled time moves by the same amount).
    static void Frames(int count) { Engine::FrameLoop::StepFrames(count, 0.01); }
    bool InPlays(AudioSource* s) const {
        return std::any_of(audio->plays.begin(), audio->plays.end(), [s](const auto& h) { return h.get() == s; });
    }
    bool InStops(AudioSource* s) const {
        return std::any_of(audio->stops.begin(), audio->stops.end(), [s](const auto& h) { return h.get() == s; });
    }

    // Fetched in SetUp and fetched again by the restart test, because the pointer belongs to one
    // boot of the framework.
    AudioManager* audio = nullptr;
};

TEST_F(AudioManagerTest, MusicPlaysOnTheFixedSourceAndSwitches) {
    ASSERT_TRUE(audio->audioSource);
    EXPECT_EQ(audio->audioSource->sceneObject()->name(), "PoolManager");
    AudioSource* given = nullptr;
    // Music goes to the one fixed source, so the callback hands back audioSource itself and not a
    // pooled source.
    audio->PlayAudio("Theme", [&](AudioSource* s) { given = s; });
    ASSERT_TRUE(RunUntil([&] { return given != nullptr; }));
    EXPECT_EQ(given, audio->audioSource.get());
    EXPECT_EQ(given->clip, "Theme");
    EXPECT_NEAR(given->audioClip()->length(), 4.0f, 0.01f);
    EXPECT_TRUE(given->loop);
    EXPECT_FLOAT_EQ(given->volume(), 0.5f);
    // 500 frames of 10 ms make 5 s, one second more than the clip, so a source that did not loop
    // would be silent by now.
    Frames(500);  // past the clip's end: it loops
    EXPECT_TRUE(given->isPlaying());

    // Cleared because the second call gives the same pointer again; with the old value left in
    // place the wait would end before "Click" had loaded.
    given = nullptr;
    audio->PlayAudio("Click", [&](AudioSource* s) { given = s; });
    ASSERT_TRUE(RunUntil([&] { return given != nullptr; }));
    EXPECT_EQ(given, audio->audioSource.get());
    EXPECT_EQ(given->clip, "Click");
    EXPECT_TRUE(given->isPlaying());
    // The music source is not entered in plays, not even after a switch of clips.
    EXPECT_TRUE(audio->plays.empty());

    // The flag chooses between pausing and stopping: true leaves the source paused, while false
    // ends it and clears the paused state too.
    audio->StopAudio(true);
    EXPECT_TRUE(given->isPaused());
    audio->StopAudio(false);
    EXPECT_FALSE(given->isPaused());
    EXPECT_FALSE(given->isPlaying());
}

TEST_F(AudioManagerTest, OneShotFreesItsSourceWhenItsClipEnds) {
    auto* source = Once("Click");
    ASSERT_NE(source, nullptr);
    EXPECT_NE(source, audio->audioSource.get());
    EXPECT_TRUE(InPlays(source));
    EXPECT_FLOAT_EQ(source->volume(), 0.5f);
    // 15 frames are 0.15 s, still inside the 0.2 s clip; the 10 below bring the total to 0.25 s,
    // past its end. The margin of 0.05 s on either side keeps the check clear of the exact frame
    // on which the timer fires.
    Frames(15);
    EXPECT_TRUE(InPlays(source));
    EXPECT_TRUE(source->isPlaying());
    Frames(10);
    EXPECT_TRUE(InStops(source));
    EXPECT_FALSE(InPlays(source));
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioManagerTest, TwoSoundsAtOnceUseTwoSourcesThenTheFirstIsReused) {
    AudioSource* first = nullptr;
    AudioSource* second = nullptr;
    audio->PlayOnce("Click", [&](AudioSource* s) { first = s; });
    // Requested before the first sound has been waited for, so both are in use together and
    // neither can take over the other's source.
    audio->PlayOnce("Click", [&](AudioSource* s) { second = s; });
    ASSERT_TRUE(RunUntil([&] { return first && second; }));
    EXPECT_NE(first, second);
    EXPECT_EQ(first->audioClip(), second->audioClip());  // decoded once
    // 0.3 s outlasts both clips, so both sources have moved to stops.
    Frames(30);
    EXPECT_TRUE(audio->plays.empty());
    ASSERT_EQ(audio->stops.size(), 2u);
    // Read before the next sound starts, since reuse takes the source out of the front of stops.
    // Which of the two ended up there is left open.
    auto* idle = audio->stops.front().get();
    EXPECT_TRUE(idle == first || idle == second);
    auto* third = Once("Click");
    EXPECT_EQ(third, idle);  // the first idle source is reused, no new one is made
    // Sources are never destroyed: the music source plus the two.
    EXPECT_EQ(audio->poolManager->GetComponents<AudioSource>().size(), 3u);
}

TEST_F(AudioManagerTest, StopSoundTwiceKeepsTheSourceOnce) {
    AudioSource* loop = nullptr;
    audio->PlayLoop("Click", [&](AudioSource* s) { loop = s; });
    ASSERT_TRUE(RunUntil([&] { return loop != nullptr; }));
    // One second is five lengths of the clip, and no timer has moved the loop to stops.
    Frames(100);  // a loop plays on
    EXPECT_TRUE(loop->isPlaying());
    EXPECT_TRUE(InPlays(loop));
    audio->StopSound(loop);
    // The source is already idle here. A second entry in stops would let two later sounds be given
    // the same source.
    audio->StopSound(loop);
    EXPECT_EQ(audio->stops.size(), 1u);
    EXPECT_FALSE(loop->isPlaying());
    audio->StopSound(audio->audioSource.get());  // never taken: nothing
    audio->StopSound(nullptr);
    EXPECT_EQ(audio->stops.size(), 1u);

    // Reused for a one-shot, it keeps looping until the timer stops it.
    auto* once = Once("Click");
    EXPECT_EQ(once, loop);
    EXPECT_TRUE(once->loop);
    Frames(15);
    EXPECT_TRUE(once->isPlaying());
    // At 0.25 s the looping clip is in its second pass, so it is the timer and not the end of the
    // clip that frees the source.
    Frames(10);
    EXPECT_TRUE(InStops(once));
}

TEST_F(AudioManagerTest, TheTimerFollowsTheGameTimeScale) {
    // Twice the game speed makes each 10 ms frame count as 20 ms for the timer, while the sound
    // itself runs on in real time.
    Engine::Time::SetTimeScale(2.0f);
    auto* fast = Once("Click");
    Frames(6);  // 0.06 s of real time, 0.12 s of game time: not yet half way
    EXPECT_TRUE(InPlays(fast));
    // Eleven frames in all give 0.11 s x 2 = 0.22 game seconds, just over the timer's 0.2.
    Frames(5);  // 0.11 s: the timer of 0.2 game seconds fired at half the clip
    EXPECT_TRUE(InStops(fast));

    // At scale zero the clip must still load and start, but the timer gains nothing in the 100
    // frames. The source therefore stays in plays, although its sound ended after 0.2 s.
    Engine::Time::SetTimeScale(0.0f);
    auto* frozen = Once("Click");
    Frames(100);
    EXPECT_TRUE(InPlays(frozen));       // the timer stands still
    EXPECT_FALSE(frozen->isPlaying());  // the sound itself has ended
}

TEST_F(AudioManagerTest, VolumesApplyAndSurviveARestart) {
    EXPECT_FLOAT_EQ(audio->audioVolume, 0.5f);
    EXPECT_FLOAT_EQ(audio->soundVolume, 0.5f);
    EXPECT_TRUE(std::filesystem::exists(persistent / "AudioManager.json"));  // the defaults were stored

    AudioSource* loop = nullptr;
    audio->PlayLoop("Click", [&](AudioSource* s) { loop = s; });
    // No callback is passed here, so the wait below watches the music source directly.
    audio->PlayAudio("Theme");
    ASSERT_TRUE(RunUntil([&] { return loop && audio->audioSource->isPlaying(); }));
    // Two different values show that each setter reaches its own group: SetSound the pooled source
    // that is already playing, SetAudio the music source.
    audio->SetSound(0.2f);
    audio->SetAudio(0.7f);
    EXPECT_FLOAT_EQ(loop->volume(), 0.2f);
    EXPECT_FLOAT_EQ(audio->audioSource->volume(), 0.7f);

    // A full shutdown, reset and boot leaves the stored file as the only way for the volumes to
    // come back. Pointers from before this step, loop among them, must not be used after it.
    Corvane::FrameworkBoot::Shutdown();
    Engine::Application::Reset();
    Corvane::FrameworkBoot::Boot();
    // The platform is set again on the setting manager after the boot, before any clip is
    // requested.
    Corvane::SettingManager::Instance()->platform = Corvane::AssetPlatform::Linux;
    audio = Corvane::GlobalManager::Audio();
    EXPECT_FLOAT_EQ(audio->soundVolume, 0.2f);
    EXPECT_FLOAT_EQ(audio->audioVolume, 0.7f);
    // A source started after the restart must take the restored 0.2, not the default 0.5.
    auto* once = Once("Click");
    ASSERT_NE(once, nullptr);
    EXPECT_FLOAT_EQ(once->volume(), 0.2f);
}

TEST_F(AudioManagerTest, MissingOrDamagedClipsWarnAndTakeNoSource) {
    TestBundles::Write(streaming / "Linux",
                       {{"audios",
                         {{"Broken", Engine::AssetKind::AudioClip, TestBundles::Bytes("RIFF....WAVEjunk")},
                          {"Cut", Engine::AssetKind::AudioClip, [] {
                               // Half of a valid FLAC stream: it begins correctly and then breaks
                               // off, unlike "Broken", whose content is junk from the start.
                               auto bytes = AudioTest::Flac(0.5);
                               bytes.resize(bytes.size() / 2);
                               return bytes;
                           }()}}}});
    int calls = 0;
    // Four names through two calls give eight warnings. The two damaged clips account for the four
    // that say "cannot be played"; the other names have no entry in the bundle.
    for (const char* name : {"Broken", "Cut", "Nope", ""}) {
        audio->PlayOnce(name, [&](AudioSource*) { ++calls; });
        audio->PlayAudio(name, [&](AudioSource*) { ++calls; });
    }
    // Waiting for at least eight ends the wait even if there are too many; the exact count is
    // checked afterwards.
    RunUntil([&] { return Count(Engine::LogLevel::Warning, "Audio:") >= 8; });
    EXPECT_EQ(Count(Engine::LogLevel::Warning, "Audio:"), 8);
    EXPECT_EQ(Count(Engine::LogLevel::Warning, "cannot be played"), 4);
    EXPECT_EQ(calls, 0);
    // Both lists stay empty, so no pooled source was even created for a clip that failed.
    EXPECT_TRUE(audio->plays.empty());
    EXPECT_TRUE(audio->stops.empty());
    EXPECT_FALSE(audio->audioSource->isPlaying());
}

TEST_F(AudioManagerTest, DisableForgetsWithoutDestroying) {
    auto* once = Once("Click");
    // The handle tells whether the source still exists after the manager has dropped its own
    // references to it.
    Engine::Handle<AudioSource> held(once);
    audio->OnDisable();
    EXPECT_TRUE(audio->plays.empty());
    EXPECT_FALSE(audio->poolManager);
    EXPECT_FALSE(audio->audioSource);
    EXPECT_TRUE(held);
    Frames(30);  // the one-shot's timer finds nothing to stop
    EXPECT_TRUE(audio->stops.empty());
}

}  // namespace

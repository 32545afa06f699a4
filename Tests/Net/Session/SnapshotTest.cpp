// Snapshot interpolation: the averages, the sampling rules, and a connection's timeline of a
// remote clock on the manual clock (it settles one buffer time behind, speeds up when it lags,
// slows down when it runs ahead).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <corvane/net/session/NetworkClient.h>
#include <corvane/net/session/NetworkServer.h>
#include <corvane/net/managers/SettingManager.h>
#include <corvane/net/session/SnapshotUtils.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Time.h>
#include "Tests/Platform/PlatformFixture.h"

using namespace Corvane::Net;

namespace {

SnapshotBuffer<SnapshotTime> Keys(std::initializer_list<double> keys) {
    SnapshotBuffer<SnapshotTime> buffer;
    for (double key : keys) buffer.Store(SnapshotTime(key, 0));
    return buffer;
}

TEST(NetworkAverage, FirstSampleIsTakenAsItIsThenMovesByAlpha) {
    NetworkAverage average(6);
    EXPECT_DOUBLE_EQ(average.alpha, 2.0 / 7.0);
    average.Calculate(0.1);
    EXPECT_TRUE(average.start);
    EXPECT_DOUBLE_EQ(average.value, 0.1);
    EXPECT_EQ(average.deviation, 0.0);
    average.Calculate(0.8);
    EXPECT_DOUBLE_EQ(average.value, 0.1 + 2.0 / 7.0 * 0.7);
    EXPECT_DOUBLE_EQ(average.variance, (1 - 2.0 / 7.0) * (2.0 / 7.0 * 0.49));
    EXPECT_DOUBLE_EQ(average.deviation, std::sqrt(average.variance));
}

TEST(SnapshotUtils, ScalarRules) {
    EXPECT_EQ(SnapshotUtils::InverseLerp(5, 5, 7), 0.0);
    EXPECT_EQ(SnapshotUtils::InverseLerp(0, 2, 3), 1.0);
    EXPECT_EQ(SnapshotUtils::InverseLerp(0, 2, -1), 0.0);
    EXPECT_EQ(SnapshotUtils::InverseLerp(0, 2, 0.5), 0.25);
    EXPECT_EQ(SnapshotUtils::Timescale(1.0, 0.02, 0.04, -1.0, 1.0), 1.0);  // equal to a threshold
    EXPECT_EQ(SnapshotUtils::Timescale(-1.0, 0.02, 0.04, -1.0, 1.0), 1.0);
    EXPECT_EQ(SnapshotUtils::Timescale(1.5, 0.02, 0.04, -1.0, 1.0), 1.02);
    EXPECT_EQ(SnapshotUtils::Timescale(-1.5, 0.02, 0.04, -1.0, 1.0), 0.96);
    EXPECT_NEAR(SnapshotUtils::DynamicAdjust(0.05, 0.01, 1), 2.2, 1e-12);
    EXPECT_THROW(SnapshotUtils::TimelineClamp(1, -0.1, 2), std::invalid_argument);
}

TEST(SnapshotUtils, SampleFindsTheFirstBracketingPair) {
    const auto buffer = Keys({1, 2, 3});
    struct Case {
        double timeline;
        int origin, target;
        double t;
    };
    for (const Case& c : {Case{0.5, 0, 0, 0}, Case{1.5, 0, 1, 0.5}, Case{2.0, 0, 1, 1}, Case{3.5, 2, 2, 0}}) {
        int origin = -1, target = -1;
        double t = -1;
        SnapshotUtils::Sample(buffer, c.timeline, origin, target, t);
        EXPECT_EQ(origin, c.origin) << c.timeline;
        EXPECT_EQ(target, c.target) << c.timeline;
        EXPECT_EQ(t, c.t) << c.timeline;
    }
    const auto single = Keys({4});
    for (double timeline : {0.0, 4.0, 9.0}) {
        int origin = -1, target = -1;
        double t = -1;
        SnapshotUtils::Sample(single, timeline, origin, target, t);
        EXPECT_EQ(origin, 0);
        EXPECT_EQ(target, 0);
        EXPECT_EQ(t, 0.0);
    }
}

TEST(SnapshotUtils, StepInterpolationDropsAtMostHalfTheBufferPerCall) {
    auto between = Keys({1, 2, 3, 4});
    SnapshotUtils::StepInterpolation(between, 3.5);  // origin 2
    EXPECT_EQ(between.Count(), 2u);
    EXPECT_EQ(between[0].remoteTime, 3.0);

    auto past = Keys({1, 2, 3, 4});
    SnapshotUtils::StepInterpolation(past, 9.0);  // origin 3
    EXPECT_EQ(past.Count(), 2u);
    SnapshotUtils::StepInterpolation(past, 9.0);
    EXPECT_EQ(past.Count(), 1u);

    auto full = Keys({1, 2, 3});
    SnapshotTime start, end;
    double t = 0;
    SnapshotUtils::StepInterpolation(full, 2.5, start, end, t);
    EXPECT_EQ(start.remoteTime, 2.0);
    EXPECT_EQ(end.remoteTime, 3.0);
    EXPECT_EQ(t, 0.5);
    EXPECT_EQ(full.Count(), 2u);
}

TEST(SnapshotUtils, FirstInsertStartsTheTimelineAndAnEqualKeyOnlyReplaces) {
    SnapshotBuffer<SnapshotTime> buffer;
    double timeline = 0, timescale = 0;
    NetworkAverage drift(30), delivery(60);
    const float interval = 1.0f / 30.0f;
    const double bufferTime = 0.0667;
    SnapshotUtils::InsertAndAdjust(buffer, SnapshotTime(10.0, 5.0), timeline, timescale, interval, bufferTime, drift,
                                   delivery, CatchupSetting{});
    EXPECT_NEAR(timeline, 9.9333, 1e-12);
    EXPECT_NEAR(drift.value, 0.0667, 1e-12);
    EXPECT_EQ(timescale, 1.0);
    EXPECT_FALSE(delivery.start);

    timescale = 7;
    SnapshotUtils::InsertAndAdjust(buffer, SnapshotTime(10.0, 5.5), timeline, timescale, interval, bufferTime, drift,
                                   delivery, CatchupSetting{});
    EXPECT_EQ(buffer.Count(), 1u);
    EXPECT_EQ(buffer[0].localTime, 5.5);
    EXPECT_NEAR(timeline, 9.9333, 1e-12);
    EXPECT_EQ(timescale, 7.0);
    EXPECT_NEAR(drift.value, 0.0667, 1e-12);
    EXPECT_FALSE(delivery.start);
}

TEST(SnapshotTransform, InterpolatesUnclamped) {
    SnapshotTransform a(1, 0, {0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1});
    SnapshotTransform b(2, 0, {2, 4, 0}, glm::angleAxis(glm::radians(90.0f), Engine::Vector3(0, 1, 0)), {3, 1, 1});
    const auto half = SnapshotTransform::Interpolate(a, b, 0.5);
    EXPECT_FLOAT_EQ(half.position.x, 1);
    EXPECT_FLOAT_EQ(half.position.y, 2);
    EXPECT_FLOAT_EQ(half.localScale.x, 2);
    EXPECT_NEAR(glm::degrees(glm::angle(half.rotation)), 45.0f, 1e-3);
    EXPECT_EQ(half.remoteTime, 0.0);
    const auto beyond = SnapshotTransform::Interpolate(a, b, 1.5);
    EXPECT_FLOAT_EQ(beyond.position.y, 6);
}

// A client's connection to a server whose clock runs `offset` seconds ahead of ours; the server
// sends a snapshot every send interval. Frames of 1/60 s on the manual clock.
class Timeline : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        Engine::Time::UseManualClock(true);
        settings.dynamicAdjustment = false;  // a fixed buffer time of two send intervals
    }

    void Run(double seconds) {
        const double frame = 1.0 / 60.0;
        for (double passed = 0; passed < seconds; passed += frame) {
            Engine::FrameLoop::Step(frame);
            const double now = Engine::Time::unscaledTimeAsDouble();
            connection.UpdateInterpolation();
            if (now >= nextSend) {
                connection.OnSnapshotMessage(SnapshotTime(now + offset, now));
                nextSend += interval;
            }
            scales.push_back(connection.localTimescale);
        }
    }
    // Whether some frame since the last clear ran at exactly this timescale.
    bool Ran(double scale) const { return std::find(scales.begin(), scales.end(), scale) != scales.end(); }
    // How far the timeline is behind the server's clock right now.
    double Lag() const { return Engine::Time::unscaledTimeAsDouble() + offset - connection.localTimeline; }

    SettingManager settings;
    NetworkServer connection{nullptr, 30, &settings};
    const double interval = 1.0 / 30.0;
    const double bufferTime = static_cast<double>(1.0f / 30.0f) * 2;
    double offset = 100;
    double nextSend = 0;
    std::vector<double> scales;
};

TEST_F(Timeline, SettlesOneBufferTimeBehindTheServer) {
    Run(3);
    EXPECT_NEAR(Lag(), bufferTime, interval);
    EXPECT_EQ(connection.localTimescale, 1.0);
    // Consumed snapshots are dropped every frame, so the buffer stays short.
    EXPECT_LE(connection.snapshots.Count(), 4u);
}

TEST_F(Timeline, CatchesUpAfterFallingBehindAndSlowsDownAfterRunningAhead) {
    Run(3);
    // The server's clock jumps ahead by six send intervals: the timeline lags, is clamped to
    // two buffer times behind and speeds up by the catch-up speed until the lag is back.
    offset += 6 * interval;
    scales.clear();
    Run(1.5);
    EXPECT_TRUE(Ran(1.0 + static_cast<double>(0.02f)));
    EXPECT_FALSE(Ran(1.0 - static_cast<double>(0.04f)));
    Run(10);
    EXPECT_NEAR(Lag(), bufferTime, interval);
    EXPECT_EQ(connection.localTimescale, 1.0);

    // Now the server's clock falls back by three intervals: the timeline is ahead of where it
    // should be and slows down by the slow-down speed until it is a buffer time behind again.
    offset -= 3 * interval;
    scales.clear();
    Run(1.5);
    EXPECT_TRUE(Ran(1.0 - static_cast<double>(0.04f)));
    EXPECT_FALSE(Ran(1.0 + static_cast<double>(0.02f)));
    Run(10);
    EXPECT_NEAR(Lag(), bufferTime, interval);
    EXPECT_EQ(connection.localTimescale, 1.0);
}

TEST_F(Timeline, DynamicAdjustmentWidensTheBufferWithJitter) {
    settings.dynamicAdjustment = true;
    Run(2);
    // Arrivals every 1/30 s on 1/60 s frames: no jitter beyond the frame grid, the multiplier
    // stays close to one interval plus the tolerance.
    EXPECT_NEAR(settings.bufferTimeMultiplier, 2.0, 0.5);
}

TEST(TimeSnapshots, AServerSideConnectionKeepsAtMostItsLimit) {
    SettingManager settings;
    settings.bufferTimeMultiplier = 70.5;
    NetworkClient connection(9, nullptr, 30, &settings);
    EXPECT_EQ(connection.snapshotBufferSizeLimit, 70);
    for (int i = 0; i < 100; ++i) connection.OnSnapshotMessage(SnapshotTime(1.0 + i, 1.0 + i));
    EXPECT_EQ(connection.snapshots.Count(), 70u);
}

}  // namespace

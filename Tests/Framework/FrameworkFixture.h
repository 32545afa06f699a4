#pragma once
// A clean platform and a booted framework per test: manual clock, log captured (not echoed).
#include <corvane/framework/CoreKit/FrameworkBoot.h>
#include "Tests/Platform/PlatformFixture.h"

class FrameworkTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        if (boot) manager = Corvane::FrameworkBoot::Boot();
    }

    bool boot = true;
    Corvane::GlobalManager* manager = nullptr;
};

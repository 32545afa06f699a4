#pragma once
// A clean platform and a booted framework per test: manual clock, log captured (not echoed).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Framework/CoreKit/FrameworkBoot.h"
#include "Platform/Application.h"
#include "Platform/Log.h"

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Log::SetEcho(false);
        Engine::Application::Reset();
        token = Engine::Log::AddListener([this](const std::string& message, const std::string&, Engine::LogLevel type) {
            logs.push_back({type, message});
        });
        if (boot) manager = Corvane::FrameworkBoot::Boot();
    }
    void TearDown() override {
        Engine::Application::Reset();
        Engine::Log::RemoveListener(token);
    }

    struct Line {
        Engine::LogLevel type;
        std::string text;
    };
    std::vector<Line> logs;
    int token = 0;
    bool boot = true;
    Corvane::GlobalManager* manager = nullptr;
};

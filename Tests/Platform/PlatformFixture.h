#pragma once
// A clean platform per test: manual clock, no scenes, no log echo, log lines captured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <corvane/platform/Application.h>
#include <corvane/platform/Log.h>

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Log::SetEcho(false);
        Engine::Application::Reset();
        token = Engine::Log::AddListener([this](const std::string& message, const std::string&, Engine::LogLevel type) {
            logs.push_back({type, message});
        });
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
};

#pragma once
// A clean platform with the recording GUI attached and one debugger on its own object, on a
// 1920 × 1080 screen. Pass() runs one frame (its GUI pass records what the debugger drew).
#include <string>

#include <corvane/debugger/DebugManager.h>
#include <corvane/debugger/DebugSetting.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Gui/Gui.h>
#include <corvane/platform/Gui/RecordingGui.h>
#include <corvane/platform/SceneObject.h>
#include "Tests/Platform/PlatformFixture.h"

class DebuggerTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        Engine::Gui::Attach(&gui);
        debugger = Engine::SceneObject::Create("Debugger")->AddComponent<Corvane::DebugManager>();
        logs.clear();
    }
    void TearDown() override {
        PlatformTest::TearDown();
        Engine::Gui::Detach();
    }

    void Pass(int frames = 1) {
        for (int i = 0; i < frames; ++i) Engine::FrameLoop::Step(1.0 / 60.0);
    }
    /// Opens the full window on `tab` and draws it.
    void Open(Corvane::DebugHelper tab) {
        debugger->isMaximized = true;
        debugger->ShowTab(tab);
        Pass();
    }
    /// Taps the widget with this text and runs the pass that sees it.
    void Tap(const std::string& text) {
        ASSERT_TRUE(gui.Tap(text)) << "no \"" << text << "\" in\n" << gui.Dump();
        Pass();
    }
    const Engine::GuiRecord& Get(const std::string& text) {
        const Engine::GuiRecord* record = gui.Find(text);
        if (!record) ADD_FAILURE() << "no \"" << text << "\" in\n" << gui.Dump();
        static const Engine::GuiRecord none;
        return record ? *record : none;
    }
    bool Has(const std::string& text) const { return gui.Find(text) != nullptr; }

    Engine::RecordingGui gui;
    Corvane::DebugManager* debugger = nullptr;
};

/*
 * Draws the GUI with Dear ImGui in a GLFW window over OpenGL. Open creates the window, context and
 * font; after that each frame is BeginPass, the widget calls, then EndPass, which renders, serves
 * waiting captures and swaps the buffers. Callers give sizes in GUI units, which are multiplied by
 * Gui::scale() to get pixels. A stack of groups decides whether the next widget goes beside or
 * below the previous one, and a per-pass counter gives widgets their ImGui identity. Characters
 * the font lacks are collected while drawing and loaded at the start of the next pass.
 */
#include <corvane/platform/Gui/Window/WindowGui.h>

#include <algorithm>
#include <filesystem>

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <corvane/platform/Application.h>
#include <corvane/platform/Gui/Gui.h>

namespace Engine {

namespace {
// Allows one window at a time, because GLFW's set-up and the current ImGui context are global: the
// destructor of one window would end GLFW for the other.
bool windowOpen = false;

ImVec4 Tint(const ImVec4& base, const Color& c) { return {base.x * c.r, base.y * c.g, base.z * c.b, base.w * c.a}; }

// GLX_MESA_query_renderer: what Mesa knows of the device behind the context.
using QueryRendererInteger = int (*)(int attribute, unsigned int* value);
constexpr int RendererVendorId = 0x8183;
constexpr int RendererDeviceId = 0x8184;
constexpr int RendererVideoMemory = 0x8187;
}  // namespace

/// A layout group: horizontal groups put their items on one line.
struct WindowGui::Group {
    enum class Kind { Window, Area, Horizontal, Vertical, Scroll } kind;
    // True until Place has put the first item in; that item starts the row, and only later ones
    // are joined to it.
    bool first = true;
    bool child = false;   // opened with BeginChild
    bool framed = false;  // a border drawn around a plain group when it ends
};

std::unique_ptr<WindowGui> WindowGui::Open(const Settings& settings, std::string* error) {
    if (windowOpen) {
        if (error) *error = "a window is already open";
        return nullptr;
    }
    std::unique_ptr<WindowGui> gui(new WindowGui());
    // A failed Init drops the half-built object here. `windowOpen` is still false then, so a later
    // call may try again.
    if (!gui->Init(settings, error)) return nullptr;
    windowOpen = true;
    return gui;
}

bool WindowGui::Init(const Settings& wanted, std::string* error) {
    settings = wanted;
    glfwSetErrorCallback(nullptr);
    if (!glfwInit()) {
        if (error) *error = "no display (GLFW could not initialise; is DISPLAY set?)";
        return false;
    }
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    window = glfwCreateWindow(settings.width, settings.height, settings.title.c_str(), nullptr, nullptr);
    if (!window) {
        if (error) *error = "no OpenGL window could be created";
        // The destructor returns at once when there is no window, so GLFW has to be ended here.
        glfwTerminate();
        return false;
    }
    // The swap interval, the glGetString calls and the ImGui renderer all act on the current
    // context, so this comes before them.
    glfwMakeContextCurrent(window);
    glfwSwapInterval(settings.vsync ? 1 : 0);

    auto text = [](GLenum name) {
        const auto* value = reinterpret_cast<const char*>(glGetString(name));
        // glGetString can return null, and building a std::string from null is undefined.
        return std::string(value ? value : "");
    };
    device.name = text(GL_RENDERER);
    device.vendor = text(GL_VENDOR);
    device.api = "OpenGL " + text(GL_VERSION);
    // Looked up at run time because not every driver has it. If the lookup gives null, or a single
    // query fails, the fields concerned keep their defaults.
    if (auto query = reinterpret_cast<QueryRendererInteger>(glfwGetProcAddress("glXQueryCurrentRendererIntegerMESA"))) {
        unsigned int value[3] = {};
        if (query(RendererVideoMemory, value)) device.memoryMB = static_cast<int>(value[0]);
        if (query(RendererVendorId, value)) device.vendorId = static_cast<int>(value[0]);
        if (query(RendererDeviceId, value)) device.deviceId = static_cast<int>(value[0]);
    }

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing written beside the program
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();

    // Glyphs are rasterised once at the size the GUI scale of this window size gives, then scaled
    // per window to the scale in effect.
    int fbWidth = 0, fbHeight = 0;
    glfwGetFramebufferSize(window, &fbWidth, &fbHeight);
    // A 1920 x 1080 frame buffer gives 1 + 1 = 2, and 960 x 540 gives 1. The floor keeps glyphs
    // legible in tiny windows: 320 x 180 would give 0.33 and gets 0.5. The value is not recomputed
    // on resize; Window makes up the difference with its font scale.
    fontScale = std::max(0.5f, static_cast<float>(fbWidth) / 1920.0f + static_cast<float>(fbHeight) / 1080.0f);
    // Multiplies the sizes already in the style, so it may run only once per context.
    ImGui::GetStyle().ScaleAllSizes(fontScale);
    LoadFont();
    // With true, the back end installs its own GLFW callbacks, which is how keys, text and mouse
    // buttons reach ImGui.
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 130");
    return true;
}

// Undoes Init in reverse. The renderer frees its OpenGL objects while the context still exists, so
// the window is destroyed after both back ends and the ImGui context.
WindowGui::~WindowGui() {
    if (!window) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    windowOpen = false;
}

// Rebuilds the whole font atlas from the common Chinese set plus the extra characters found so
// far, using the first font path that loads. Must run outside an ImGui frame, since the atlas is
// locked between NewFrame and Render. The texture on the graphics card is not touched here;
// BeginPass replaces it after a reload.
void WindowGui::LoadFont() {
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    loadedFont.clear();
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(io.Fonts->GetGlyphRangesChineseSimplifiedCommon());
    for (const unsigned short c : extraGlyphs) builder.AddChar(static_cast<ImWchar>(c));
    ImVector<ImWchar> built;
    builder.BuildRanges(&built);
    glyphRanges.assign(built.begin(), built.end());  // the atlas reads them until it is built
    for (const auto& path : settings.fontPaths) {
        std::error_code ec;
        // ImGui asserts on a font file it cannot open, so missing paths are skipped first. The
        // error code overload makes a path that cannot be examined count as missing instead of
        // throwing.
        if (!std::filesystem::exists(path, ec)) continue;
        if (io.Fonts->AddFontFromFileTTF(path.c_str(), settings.fontSize * fontScale, nullptr,
                                         reinterpret_cast<const ImWchar*>(glyphRanges.data()))) {
            loadedFont = path;
            break;
        }
    }
    // An empty `loadedFont` also tells NeedGlyphs that the built-in font is in use.
    if (loadedFont.empty()) {
        ImFontConfig config;
        config.SizePixels = settings.fontSize * fontScale;
        io.Fonts->AddFontDefault(&config);
    }
    io.Fonts->Build();
}

// The common set lacks many characters a program shows (屏 of "屏幕信息", names in log lines):
// each one is added the first time a text holds it, so the atlas stays small and every text the
// program shows renders, from the next frame on.
void WindowGui::NeedGlyphs(std::string_view text) {
    if (loadedFont.empty()) return;  // the built-in font has no CJK glyphs to add
    const ImFont* font = ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().Fonts->Fonts[0];
    if (!font) return;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // ASCII is part of the common set, so these bytes need no lookup.
        if (byte < 0x80) {
            ++i;
            continue;
        }
        unsigned int c = 0;
        const int used = ImTextCharFromUtf8(&c, text.data() + i, text.data() + text.size());
        // Moves by the whole sequence, 3 bytes for 屏, and by at least 1 so that the loop ends even
        // when nothing could be decoded.
        i += used > 0 ? static_cast<std::size_t>(used) : 1;
        if (c == 0 || c >= checkedGlyphs.size() || checkedGlyphs[c]) continue;
        // Marked before the lookup and never cleared, so each character is tried once. Without
        // this, a character that the font file itself lacks would ask for a new atlas in every
        // pass.
        checkedGlyphs[c] = true;
        if (font->FindGlyphNoFallback(static_cast<ImWchar>(c))) continue;
        extraGlyphs.push_back(static_cast<unsigned short>(c));
        // Only a request: the atlas cannot change during the frame, so BeginPass does the reload.
        glyphsWaiting = true;
    }
}

void WindowGui::Draw(const GuiShape& shape) {
    if (shape.kind == GuiShape::Kind::Text) NeedGlyphs(shape.text);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetWindowPos();
    // Shape coordinates count from the corner of the current ImGui window, title bar included.
    // With the window at x = 300 and a scale of 2, a point at x = 10 lands on pixel 320.
    const auto at = [&](Vector2 p) { return ImVec2(origin.x + Px(p.x), origin.y + Px(p.y)); };
    const ImU32 color =
        ImGui::ColorConvertFloat4ToU32(ImVec4(shape.color.r, shape.color.g, shape.color.b, shape.color.a));
    const float thickness = Px(shape.thickness);
    switch (shape.kind) {
        case GuiShape::Kind::Line:
            list->AddLine(at(shape.a), at(shape.b), color, thickness);
            break;
        case GuiShape::Kind::Circle:
            if (shape.filled) {
                // For a circle `a` is the centre and `b.x` the radius; for lines and rectangles
                // `a` and `b` are the two end points or opposite corners.
                list->AddCircleFilled(at(shape.a), Px(shape.b.x), color, 24);
            } else {
                list->AddCircle(at(shape.a), Px(shape.b.x), color, 24, thickness);
            }
            break;
        case GuiShape::Kind::Rect:
            if (shape.filled) {
                list->AddRectFilled(at(shape.a), at(shape.b), color);
            } else {
                list->AddRect(at(shape.a), at(shape.b), color, 0.0f, 0, thickness);
            }
            break;
        case GuiShape::Kind::Triangle:
            if (shape.filled) {
                list->AddTriangleFilled(at(shape.a), at(shape.b), at(shape.c), color);
            } else {
                list->AddTriangle(at(shape.a), at(shape.b), at(shape.c), color, thickness);
            }
            break;
        case GuiShape::Kind::Text:
            // The null font means the current one, and GetFontSize includes the font scale set for
            // the window, so drawn text matches the labels.
            list->AddText(nullptr, ImGui::GetFontSize(), at(shape.a), color, shape.text.c_str());
            break;
    }
}

bool WindowGui::hasGlyph(unsigned int c) const {
    // ImWchar has 16 bits by default, so a larger code point would be cut by the cast and match
    // some other character. The lookup without fallback gives null for a missing glyph rather than
    // the replacement glyph.
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    return c < 0x10000 && !atlas->Fonts.empty() && atlas->Fonts[0]->FindGlyphNoFallback(static_cast<ImWchar>(c));
}

bool WindowGui::closeRequested() const { return window && glfwWindowShouldClose(window); }

float WindowGui::Px(float units) const { return units * Gui::scale(); }

void WindowGui::BeginPass() {
    glfwPollEvents();
    if (glfwWindowShouldClose(window)) Application::Quit();
    // The one point where a reload fits: the previous frame is rendered and the next has not
    // begun. The texture is made again because it still holds the old atlas.
    if (glyphsWaiting) {
        glyphsWaiting = false;
        LoadFont();
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    // Placed after the GLFW back end has written the real mouse state and before NewFrame reads
    // it, so the injected pointer wins. It stays in force in every later pass until another one is
    // injected.
    if (pointer) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(pointer->position.x, pointer->position.y);
        io.MouseDown[0] = pointer->down;
    }
    ImGui::NewFrame();
    inPass = true;
    // Starting again from zero gives the nth widget the same ID in each pass. ImGui ties focus and
    // presses to the ID, so a widget inserted earlier in the drawing shifts the identity of those
    // after it.
    widgetId = 0;
    groups.clear();
}

void WindowGui::EndPass() {
    inPass = false;
    ImGui::Render();
    const Vector2Int size = screenSize();
    // Set in every pass, so the picture follows a resized window.
    glViewport(0, 0, size.x, size.y);
    const auto& c = settings.clearColor;
    glClearColor(c.r, c.g, c.b, c.a);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // Read before the swap, because the content of the back buffer is undefined afterwards.
    if (!captures.empty()) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size.x) * size.y * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // OpenGL reads rows from the bottom; images go from the top, and are opaque.
        std::vector<std::uint8_t> flipped(pixels.size());
        // With 3 rows, output row 0 is copied from input row 2, row 1 from row 1 and row 2 from
        // row 0.
        const std::size_t row = static_cast<std::size_t>(size.x) * 4;
        for (int y = 0; y < size.y; ++y)
            std::copy_n(pixels.data() + static_cast<std::size_t>(size.y - 1 - y) * row, row,
                        flipped.data() + static_cast<std::size_t>(y) * row);
        for (std::size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
        for (auto& capture : captures) {
            capture->width = size.x;
            capture->height = size.y;
            capture->rgba = flipped;
            // A minimised window can have a frame buffer of 0 x 0. The capture is then still
            // marked done, with an error, so that nobody waits for it forever.
            capture->ok = size.x > 0 && size.y > 0;
            if (!capture->ok) capture->error = "the window has no pixels";
            capture->done = true;
        }
        captures.clear();
    }
    glfwSwapBuffers(window);
}

// Takes frame pixels, not GUI units.
void WindowGui::InjectPointer(Vector2 pixels, bool down) { pointer = Pointer{pixels, down}; }

// The result is empty until the next EndPass fills it, so callers keep the pointer and watch
// `done`. Requests made in the same pass each get their own copy of the picture.
std::shared_ptr<ScreenPixels> WindowGui::RequestCapture() {
    auto capture = std::make_shared<ScreenPixels>();
    captures.push_back(capture);
    return capture;
}

Vector2Int WindowGui::screenSize() const {
    int w = 0, h = 0;
    // The frame buffer size is in pixels; on high-density displays it can differ from the window
    // size, which GLFW gives in screen coordinates.
    glfwGetFramebufferSize(window, &w, &h);
    return {w, h};
}

float WindowGui::dpi() const {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    int widthMm = 0, heightMm = 0;
    if (monitor) glfwGetMonitorPhysicalSize(monitor, &widthMm, &heightMm);
    // Some monitors report no physical size, and dividing by it would fail. Otherwise 1920 pixels
    // over 508 mm, which is 20 inches, give 96 dpi.
    if (!mode || widthMm <= 0) return 96.0f;
    return static_cast<float>(mode->width) / (static_cast<float>(widthMm) / 25.4f);
}

DisplayMode WindowGui::displayMode() const {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) return GuiBackend::displayMode();
    return {mode->width, mode->height, mode->refreshRate};
}

// Runs before each widget or layout group except windows and areas, which have positions of their
// own. The ID it pushes must be popped by the caller once the item is finished.
void WindowGui::Place() {
    if (!groups.empty()) {
        Group& top = *groups.back();
        if (top.kind == Group::Kind::Horizontal && !top.first) ImGui::SameLine();
        top.first = false;
    }
    ImGui::PushID(++widgetId);
}

// Text is always tinted, controls only when `framed`. The count is overwritten rather than added
// to, so PopColors has to run before the next PushColors.
void WindowGui::PushColors(bool framed) {
    const Color tint = Gui::color();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleColor(ImGuiCol_Text, Tint(style.Colors[ImGuiCol_Text], Gui::textColor()));
    pushedColors = 1;
    if (framed) {
        for (ImGuiCol col : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive, ImGuiCol_FrameBg,
                             ImGuiCol_CheckMark, ImGuiCol_SliderGrab}) {
            ImGui::PushStyleColor(col, Tint(style.Colors[col], tint));
            ++pushedColors;
        }
    }
}

void WindowGui::PopColors() {
    ImGui::PopStyleColor(pushedColors);
    pushedColors = 0;
}

Rect WindowGui::Window(int id, const Rect& rect, std::string_view title, const std::function<void()>& contents) {
    NeedGlyphs(title);
    const float s = Gui::scale();
    // Whether a window has a drag strip is known only after its contents have run, so the answer
    // of the previous pass is used. A window can thus be moved from its second pass on.
    const bool draggable = std::find(draggableWindows.begin(), draggableWindows.end(), id) != draggableWindows.end();
    // A window the user can drag keeps the position ImGui gave it (moved by the drag) unless the
    // caller asks for another one than it was handed last time.
    auto last = shownRects.find(id);
    // A caller that passes back the rectangle it received leaves the position to ImGui; one that
    // was handed x = 100 and now passes x = 0 moves the window there.
    if (!draggable || last == shownRects.end() || !(last->second == rect))
        ImGui::SetNextWindowPos(ImVec2(rect.x * s, rect.y * s), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(rect.width * s, rect.height * s), ImGuiCond_Always);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar;
    if (!draggable) flags |= ImGuiWindowFlags_NoMove;
    // ImGui takes the identity from the part after "###" only, so "Log###window7" keeps its state
    // when the title changes.
    const std::string label = std::string(title) + "###window" + std::to_string(id);
    Rect result = rect;
    // The result is ignored: the contents run even when the window is clipped, and ImGui requires
    // End in either case.
    ImGui::Begin(label.c_str(), nullptr, flags);
    // Glyphs were rasterised for `fontScale`, so a scale of 3 over a font scale of 2 enlarges them
    // by 1.5.
    ImGui::SetWindowFontScale(s / fontScale);
    groups.push_back(std::make_unique<Group>(Group{Group::Kind::Window}));
    windowDragged = false;
    if (contents) contents();
    groups.pop_back();
    const ImVec2 pos = ImGui::GetWindowPos();
    result.x = pos.x / s;
    result.y = pos.y / s;
    ImGui::End();
    // Removing first keeps a single entry per window, and drops a window whose contents no longer
    // ask for dragging.
    std::erase(draggableWindows, id);
    if (windowDragged) draggableWindows.push_back(id);
    shownRects[id] = result;
    return result;
}

void WindowGui::DragWindow(const Rect&) {
    // ImGui drags a window by its title bar, which is the strip the caller means.
    windowDragged = true;
}

void WindowGui::BeginArea(const Rect& rect, bool boxed) {
    // The position counts from the current window, not from the last widget, so the layout cursor
    // is set directly and Place is not used.
    ImGui::SetCursorPos(ImVec2(Px(rect.x), Px(rect.y)));
    ImGui::PushID(++widgetId);
    ImGui::BeginChild("area", ImVec2(Px(rect.width), Px(rect.height)), boxed);
    groups.push_back(std::make_unique<Group>(Group{Group::Kind::Area, true, true}));
}

void WindowGui::EndArea() {
    groups.pop_back();
    ImGui::EndChild();
    ImGui::PopID();
}

void WindowGui::BeginHorizontal(bool boxed, const GuiOptions&) {
    Place();
    ImGui::BeginGroup();
    groups.push_back(std::make_unique<Group>(Group{Group::Kind::Horizontal, true, false, boxed}));
}

void WindowGui::EndHorizontal() {
    // Copied before pop_back destroys the group.
    const bool framed = groups.back()->framed;
    groups.pop_back();
    ImGui::EndGroup();
    // After EndGroup the last item is the group as a whole. Its size is not known earlier, which
    // is why the border is drawn at the end.
    if (framed)
        ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                            ImGui::GetColorU32(ImGuiCol_Border));
    ImGui::PopID();
}

void WindowGui::BeginVertical(bool boxed, const GuiOptions& options) {
    Place();
    // A given size needs a child region, where ImGui reads 0 as the rest of the space; without
    // one, a plain group wraps its contents. If 300 pixels are asked for and 280 are left, the
    // column gets 280.
    if (options.width > 0.0f || options.height > 0.0f) {
        // Never wider than what is left of the row (the parent's padding is not in the caller's sums).
        const float width = options.width > 0.0f ? std::min(Px(options.width), ImGui::GetContentRegionAvail().x) : 0.0f;
        ImGui::BeginChild("column", ImVec2(width, Px(options.height)), boxed);
        groups.push_back(std::make_unique<Group>(Group{Group::Kind::Vertical, true, true}));
    } else {
        ImGui::BeginGroup();
        groups.push_back(std::make_unique<Group>(Group{Group::Kind::Vertical, true, false, boxed}));
    }
}

void WindowGui::EndVertical() {
    const Group group = *groups.back();
    groups.pop_back();
    // A child has already drawn its own border in BeginChild, so only plain groups get one here.
    if (group.child) {
        ImGui::EndChild();
    } else {
        ImGui::EndGroup();
        if (group.framed)
            ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                                ImGui::GetColorU32(ImGuiCol_Border));
    }
    ImGui::PopID();
}

Vector2 WindowGui::BeginScrollView(const Vector2&, bool boxed, const GuiOptions& options) {
    // ImGui keeps each scroll view's position itself; the caller stores what it reports.
    Place();
    ImGui::BeginChild("scroll", ImVec2(Px(options.width), Px(options.height)), boxed,
                      ImGuiWindowFlags_HorizontalScrollbar);
    groups.push_back(std::make_unique<Group>(Group{Group::Kind::Scroll, true, true}));
    // Read after BeginChild, when the scroll view is the current window, and turned back into GUI
    // units.
    return {ImGui::GetScrollX() / Gui::scale(), ImGui::GetScrollY() / Gui::scale()};
}

void WindowGui::EndScrollView() {
    groups.pop_back();
    ImGui::EndChild();
    ImGui::PopID();
}

void WindowGui::Label(std::string_view text, const GuiOptions& options, GuiStyle style) {
    NeedGlyphs(text);
    Place();
    PushColors(style != GuiStyle::Plain);
    const std::string label(text);
    if (style == GuiStyle::Plain) {
        ImGui::TextUnformatted(label.c_str());
        const float used = ImGui::GetItemRectSize().x;
        // Short text is filled up to the asked width so that columns line up: at 200 pixels, a
        // text of 140 is followed by an empty item of 60. Longer text is not cut.
        if (options.width > 0.0f && used < Px(options.width)) {
            ImGui::SameLine(0.0f, 0.0f);
            ImGui::Dummy(ImVec2(Px(options.width) - used, 1.0f));
        }
    } else {
        // A label in button style looks like a button and does nothing when pressed.
        ImGui::Button(label.c_str(), ImVec2(Px(options.width), Px(options.height)));
    }
    PopColors();
    ImGui::PopID();
}

bool WindowGui::Button(std::string_view text, const GuiOptions& options) {
    NeedGlyphs(text);
    Place();
    PushColors(true);
    const bool pressed = ImGui::Button(std::string(text).c_str(), ImVec2(Px(options.width), Px(options.height)));
    PopColors();
    ImGui::PopID();
    return pressed;
}

bool WindowGui::RepeatButton(std::string_view text, const GuiOptions& options) {
    NeedGlyphs(text);
    Place();
    PushColors(true);
    ImGui::Button(std::string(text).c_str(), ImVec2(Px(options.width), Px(options.height)));
    // Unlike the button's own result, which comes once on release, this is true in each pass while
    // the mouse button is held. It refers to the last item, so nothing may be drawn in between.
    const bool held = ImGui::IsItemActive();
    PopColors();
    ImGui::PopID();
    return held;
}

bool WindowGui::Toggle(bool value, std::string_view text, const GuiOptions& options, GuiStyle style) {
    NeedGlyphs(text);
    Place();
    PushColors(true);
    bool result = value;
    const std::string label(text);
    if (style == GuiStyle::Plain) {
        ImGui::Checkbox(label.c_str(), &result);
    } else {
        // Push and pop both test `value`, not `result`, so they stay paired in the pass where a
        // click flips the state.
        if (value) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        if (ImGui::Button(label.c_str(), ImVec2(Px(options.width), Px(options.height)))) result = !value;
        if (value) ImGui::PopStyleColor();
    }
    PopColors();
    ImGui::PopID();
    return result;
}

std::string WindowGui::TextField(std::string_view text, const GuiOptions& options, bool multiline) {
    NeedGlyphs(text);
    Place();
    PushColors(true);
    std::string value(text);
    const bool inRow = groups.size() > 0 && groups.back()->kind == Group::Kind::Horizontal;
    // Outside a row, -1 stretches the field to the right edge. In a row that would leave no room
    // for the next items, so it gets 70 units instead.
    const float width = options.width > 0.0f ? Px(options.width) : (inRow ? Px(70.0f) : -1.0f);
    if (multiline) {
        ImGui::InputTextMultiline("##text", &value, ImVec2(width, Px(options.height > 0 ? options.height : 60.0f)));
    } else {
        ImGui::SetNextItemWidth(width);
        // Edits the local copy, which grows as needed. The caller has to pass the returned text in
        // the next pass, which is also when NeedGlyphs sees newly typed characters.
        ImGui::InputText("##text", &value);
    }
    PopColors();
    ImGui::PopID();
    return value;
}

float WindowGui::HorizontalSlider(float value, float min, float max, const GuiOptions& options) {
    Place();
    PushColors(true);
    float result = value;
    ImGui::SetNextItemWidth(options.width > 0.0f ? Px(options.width) : Px(200.0f));
    // The label after "##" is not shown; the ID pushed by Place keeps several sliders in one
    // window apart.
    ImGui::SliderFloat("##slider", &result, min, max);
    PopColors();
    ImGui::PopID();
    return result;
}

}  // namespace Engine

/*
 * Drives ImGui frame by frame without a window, either for a test's own Headless or as the loop
 * that start-up is handed. A test sets input in the context's IO, and the next frame acts on it.
 * Both ways run an application's frame as NewFrame, logic, ui, Render. The toolkit works on one
 * current context, so Headless::frame selects its own and headless_window puts back the one it
 * found.
 */
#include "support/headless.hpp"

#include <cstdlib>
#include <filesystem>

#include "app/widgets.hpp"
#include "model/storage.hpp"

namespace testsupport {

namespace {

// The fonts take a moment to build: once per test program.
ImFontAtlas* shared_atlas() {
    // Never freed: a Headless context only borrows the atlas, so destroying one leaves the fonts
    // for the next.
    static ImFontAtlas* atlas = [] {
        auto* a = new ImFontAtlas();
        widgets::setup_fonts(a);
        return a;
    }();
    return atlas;
}

constexpr int KEY_ESCAPE = 256;  // the window system's key codes
constexpr int KEY_ENTER = 257;
constexpr int KEY_TAB = 258;
constexpr int KEY_BACKSPACE = 259;

}  // namespace

Headless::Headless(float width, float height) {
    ctx_ = ImGui::CreateContext(shared_atlas());
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    // Without a file name the toolkit neither reads nor writes window layouts, so none carries
    // over between tests.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60.0f;
    // KeyMap holds each named key's index in KeysDown. press_key sets KeysDown by the same codes,
    // so a key missing here isn't known to the toolkit by name.
    io.KeyMap[ImGuiKey_Escape] = KEY_ESCAPE;
    io.KeyMap[ImGuiKey_Enter] = KEY_ENTER;
    io.KeyMap[ImGuiKey_Tab] = KEY_TAB;
    io.KeyMap[ImGuiKey_Backspace] = KEY_BACKSPACE;
    io.KeyMap[ImGuiKey_LeftArrow] = 263;
    io.KeyMap[ImGuiKey_RightArrow] = 262;
    io.KeyMap[ImGuiKey_UpArrow] = 265;
    io.KeyMap[ImGuiKey_DownArrow] = 264;
    io.KeyMap[ImGuiKey_Delete] = 261;
    io.KeyMap[ImGuiKey_Home] = 268;
    io.KeyMap[ImGuiKey_End] = 269;
    io.KeyMap[ImGuiKey_A] = 'A';
    io.KeyMap[ImGuiKey_C] = 'C';
    io.KeyMap[ImGuiKey_V] = 'V';
    io.KeyMap[ImGuiKey_X] = 'X';
    io.KeyMap[ImGuiKey_Y] = 'Y';
    io.KeyMap[ImGuiKey_Z] = 'Z';
    io.KeyMap[ImGuiKey_KeyPadEnter] = 335;
    // Outside the display, so nothing is hovered until a test moves the mouse.
    io.MousePos = ImVec2(-1, -1);
    widgets::apply_style();
    frame_.ctx = &gui_;
}

Headless::~Headless() { ImGui::DestroyContext(ctx_); }

void Headless::frame(App& app) {
    ImGui::SetCurrentContext(ctx_);
    ImGui::NewFrame();
    // Starts afresh, so a request from an earlier frame doesn't linger in last_frame().
    frame_ = platform::Frame();
    frame_.ctx = &gui_;
    app.logic(frame_);
    app.ui(frame_);
    ImGui::Render();
}

// Runs `draw` inside one bare window that covers the display. frame_ is left alone, so
// last_frame() still holds what an app asked for before.
void Headless::frame(const std::function<void()>& draw) {
    ImGui::SetCurrentContext(ctx_);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    draw();
    ImGui::End();
    ImGui::Render();
}

void Headless::move_mouse(float x, float y) {
    ImGui::SetCurrentContext(ctx_);
    ImGui::GetIO().MousePos = ImVec2(x, y);
}

void Headless::click(App& app, float x, float y, int button) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    frame(app);  // hover first, as a real pointer would
    io.MouseDown[button] = true;
    frame(app);
    // The toolkit compares button states between frames, so press and release need one each. The
    // pointer stays at (x, y) afterwards.
    io.MouseDown[button] = false;
    frame(app);
}

void Headless::press_key(App& app, int key, bool ctrl) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = ctrl;
    io.KeysDown[key] = true;
    frame(app);
    // Released in a frame of its own: a key left down would count as held, and its next press
    // wouldn't be a new one.
    io.KeysDown[key] = false;
    io.KeyCtrl = false;
    frame(app);
}

// The whole text is queued and delivered in one frame to the input that has the focus, so a field
// must be focused beforehand.
void Headless::type(App& app, const std::string& text) {
    ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
    frame(app);
}

// The returned function refers to `seen`, which must outlive it. Nothing in `seen` is reset, so
// the counts of a second run add to the first's.
app::WindowRun headless_window(HeadlessWindowRun& seen, int frames) {
    return [&seen, frames](const platform::WindowOptions& options,
                           const platform::Creator& create) -> std::optional<std::string> {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGuiContext* ctx = ImGui::CreateContext();
        ImGui::SetCurrentContext(ctx);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(options.width, options.height);
        io.DeltaTime = 1.0f / 60.0f;
        platform::GuiContext gui;
        std::unique_ptr<platform::Application> application = create(gui);
        if (!application) {
            // As the window: it goes before any frame.
            ImGui::DestroyContext(ctx);
            ImGui::SetCurrentContext(previous);
            return std::string("the application couldn't be made");
        }
        for (int i = 0; i < frames; ++i) {
            // Comes before NewFrame, as the toolkit locks the font atlas while a frame is open.
            if (options.between_frames && options.between_frames()) ++seen.fonts_replaced;
            ImGui::NewFrame();
            platform::Frame frame;
            frame.ctx = &gui;
            application->logic(frame);
            application->ui(frame);
            ImGui::Render();
            if (seen.frames++ == 0) seen.first_frame_vertices = ImGui::GetDrawData()->TotalVtxCount;
        }
        if (options.icon.valid()) seen.icon_size = options.icon.get().size;
        seen.closed = application->on_close();
        // The application goes while its context is still there and current, so its destructor can
        // use the toolkit.
        application.reset();
        ImGui::DestroyContext(ctx);
        ImGui::SetCurrentContext(previous);
        return std::nullopt;
    };
}

std::vector<std::string> files_in_data_folder(const std::string& prefix) {
    std::vector<std::string> out;
    std::filesystem::path dir = std::filesystem::path(model::data_path()).parent_path();
    if (!std::filesystem::is_directory(dir)) return out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        // Searching at position 0 only makes this a begins-with test. The data file and subfolders
        // are listed too when their names match, in no set order.
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().string());
    }
    return out;
}

}  // namespace testsupport

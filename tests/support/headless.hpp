// Runs the application's frames without a window: an ImGui context with the
// program's fonts (built once per test program and shared), a fixed display
// size and frame time, and input injected through the toolkit's IO fields.
#pragma once

#include <imgui.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/startup.hpp"
#include "model/ledger.hpp"
#include "support/temp_home.hpp"

namespace testsupport {

// Start-up variables for a test: these, and nothing else, are set.
inline app::Environment env_of(std::map<std::string, std::string> vars = {}) {
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

class Headless {
public:
    explicit Headless(float width = 1280, float height = 800);
    ~Headless();
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;

    // One frame of `app` (or of any drawing code).
    void frame(App& app);
    void frame(const std::function<void()>& draw);
    // The frame request the app made in the last frame.
    const platform::Frame& last_frame() const { return frame_; }

    // Input for the next frame.
    void move_mouse(float x, float y);
    // Presses at (x, y) in one frame and releases in the next.
    void click(App& app, float x, float y, int button = 0);
    void press_key(App& app, int key, bool ctrl = false);
    void type(App& app, const std::string& text);

    ImGuiContext* context() const { return ctx_; }

private:
    ImGuiContext* ctx_ = nullptr;
    platform::GuiContext gui_;
    platform::Frame frame_;
};

// A stand-in for the platform's window, for start-up's road to its first
// frames: the application made by the creator on a toolkit context of its
// own (with its own fonts: start-up installs the ones it baked), then
// `frames` frames drawn without a window, the options' between-frames call
// before each as the window's loop makes it, then closed as the user
// closes it. What it saw goes into `seen`.
struct HeadlessWindowRun {
    int frames = 0;
    int fonts_replaced = 0;          // between-frames calls that installed fonts
    int first_frame_vertices = 0;    // what the first frame drew
    uint32_t icon_size = 0;          // the window icon's, once made
    bool closed = false;             // the application let the window close
};
app::WindowRun headless_window(HeadlessWindowRun& seen, int frames);

// The files beside the data file whose names begin with `prefix` (safety
// copies, set-aside files); none when the folder doesn't exist.
std::vector<std::string> files_in_data_folder(const std::string& prefix);


}  // namespace testsupport

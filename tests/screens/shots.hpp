// What the screenshot programs that drive a real window share: scenes of
// steps (the pointer moved, clicked and scrolled by the program itself, the
// application's state set up) and the window that plays them one after the
// other, writing one image per scene.
//   <program> <folder> <yyyy-mm-dd today> <width>[x<height>] [ledger file]
// Without a ledger file the demonstration ledger of that day is shown.
// Exits 77 without a display, 1 when something fails (a scene that can't
// find what it points at among other things).
#pragma once

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/startup.hpp"
#include "app/register/fixtures.hpp"
#include "icon/icon.hpp"
#include "model/storage.hpp"

namespace shots {

struct Step {
    int frame;
    // What happens at the start of that frame; false: the scene failed.
    std::function<bool(App&, GLFWwindow*)> act;
};

struct Scene {
    std::string file;
    std::vector<Step> steps;
    int capture_at;
    // The image is of an open drop-down list: one must be open when it is
    // taken, or the scene failed.
    bool list_open = false;
};

// The pointer's events as the window system reports them, handed to the
// window's own handlers: they reach the toolkit as a user's do, in their
// order over the frames, while the window may lie under another program's
// (there is no window manager), where the real pointer would reach that
// one instead.
template <typename Handler>
Handler handler_of(GLFWwindow* w, Handler (*set)(GLFWwindow*, Handler)) {
    Handler h = set(w, nullptr);
    set(w, h);
    return h;
}

inline void point_at(GLFWwindow* w, ImVec2 p) {
    if (auto enter = handler_of(w, glfwSetCursorEnterCallback)) enter(w, 1);
    if (auto move = handler_of(w, glfwSetCursorPosCallback)) move(w, p.x, p.y);
}

inline void press(GLFWwindow* w, bool down) {
    if (auto button = handler_of(w, glfwSetMouseButtonCallback))
        button(w, GLFW_MOUSE_BUTTON_LEFT, down ? GLFW_PRESS : GLFW_RELEASE, 0);
}

inline void click(GLFWwindow* w) {
    press(w, true);
    press(w, false);
}

inline void scroll(GLFWwindow* w, double dy) {
    if (auto wheel = handler_of(w, glfwSetScrollCallback)) wheel(w, 0, dy);
}

// Moves the pointer onto a painted text (its centre, shifted by `offset`).
inline Step hover(int frame, const char* window, std::string text, ImVec2 offset = ImVec2(0, 0), bool and_click = false) {
    return {frame, [=](App&, GLFWwindow* w) {
                const std::optional<regtest::PaintedText> t = regtest::painted_text(window, text);
                if (!t) {
                    std::fprintf(stderr, "no \"%s\" in %s\n", text.c_str(), window);
                    return false;
                }
                const ImVec2 c = t->centre();
                point_at(w, ImVec2(c.x + offset.x, c.y + offset.y));
                if (and_click) click(w);
                return true;
            }};
}

inline Step setup(std::function<void(App&)> f) {
    return {0, [f = std::move(f)](App& app, GLFWwindow* w) {
                // Out of the way: over nothing that reacts.
                point_at(w, ImVec2(ImGui::GetIO().DisplaySize.x - 2, 2));
                // A list the scene before left open would take this
                // scene's first click for closing itself.
                if (ImGui::GetCurrentContext()->OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, false);
                f(app);
                return true;
            }};
}

// The budget page of a month, as the month header shows it.
inline Scene budget_month(model::Date m) {
    return {"budget_" + std::to_string(m.year) + "_" + std::to_string(m.month) + ".png",
            {setup([m](App& a) {
                a.view = View::Budgets;
                a.budget_month = m;
            })},
            10};
}

class Player : public platform::Application {
public:
    Player(std::unique_ptr<App> app, std::string folder, std::vector<Scene> scenes)
        : app_(std::move(app)), folder_(std::move(folder)), scenes_(std::move(scenes)) {}

    void logic(platform::Frame& frame) override {
        frame.keep_painting_when_hidden();
        frame.request_repaint();
    }

    void ui(platform::Frame& frame) override {
        frame.request_repaint();
        GLFWwindow* window = glfwGetCurrentContext();
        const Scene& scene = scenes_[index_];
        app_->ui(frame);
        // The steps look at what this frame painted; what they do shows
        // from the next one.
        for (const Step& s : scene.steps) {
            if (s.frame == frames_ && !s.act(*app_, window)) {
                std::fprintf(stderr, "%s: failed at frame %d\n", scene.file.c_str(), frames_);
                std::_Exit(1);
            }
        }
        if (frames_ == scene.capture_at) {
            if (scene.list_open && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) {
                std::fprintf(stderr, "%s: no list is open\n", scene.file.c_str());
                std::_Exit(1);
            }
            const std::string path = folder_ + "/" + scene.file;
            frame.request_capture([path](platform::CapturedImage img) {
                icon::Image out{img.width, img.height, std::move(img.rgba)};
                const std::string err = icon::write_image_error(path, out);
                if (!err.empty()) {
                    std::fprintf(stderr, "%s: %s\n", path.c_str(), err.c_str());
                    std::_Exit(1);
                }
            });
        } else if (frames_ > scene.capture_at) {
            frames_ = -1;
            if (++index_ == scenes_.size()) std::_Exit(0);
        }
        ++frames_;
    }

private:
    std::unique_ptr<App> app_;
    std::string folder_;
    std::vector<Scene> scenes_;
    size_t index_ = 0;
    int frames_ = 0;
};

// Reads the command line, opens the window and plays the scenes that
// `scenes` makes for the day; `adjust` may change the ledger first.
inline int run(int argc, char** argv, const char* title,
               const std::function<std::vector<Scene>(model::Date)>& scenes,
               const std::function<void(model::Ledger&, bool sample)>& adjust = {}) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <folder> <yyyy-mm-dd> <width>[x<height>] [ledger file]\n", argv[0]);
        return 1;
    }
    if (!std::getenv("DISPLAY")) return 77;
    const std::string folder = argv[1];
    const std::optional<model::Date> today = model::parse_iso_date(argv[2]);
    if (!today) {
        std::fprintf(stderr, "not a date: %s\n", argv[2]);
        return 1;
    }
    model::Ledger ledger = model::Ledger::sample(*today);
    if (argc > 4) {
        model::FileText text = model::read_file(argv[4]);
        model::ReadResult read = model::read_ledger(text.text);
        if (!read.ledger) {
            std::fprintf(stderr, "%s: %s\n", argv[4], read.error.c_str());
            return 1;
        }
        ledger = std::move(*read.ledger);
        model::repair_loaded(ledger);
    }
    if (adjust) adjust(ledger, argc <= 4);

    platform::WindowOptions options;
    options.title = title;
    char* rest = nullptr;
    options.width = std::strtof(argv[3], &rest);
    options.height = rest && *rest == 'x' ? std::strtof(rest + 1, nullptr) : 800;
    options.screenshot = true;
    std::vector<Scene> played = scenes(*today);
    std::optional<std::string> err =
        platform::run_window(options, [&](platform::GuiContext&) -> std::unique_ptr<platform::Application> {
            widgets::setup_style();
            // Not in screenshot mode, which ends the run after its own
            // capture; nothing here saves the ledger.
            auto app = app::make_app_with(std::move(ledger), [](const char*) { return std::optional<std::string>(); },
                                          std::nullopt, platform::quiet_desktop(), today);
            return std::make_unique<Player>(std::move(app), folder, std::move(played));
        });
    if (err) std::fprintf(stderr, "Error: %s\n", err->c_str());
    return 1;
}

}  // namespace shots

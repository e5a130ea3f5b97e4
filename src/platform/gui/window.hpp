// The desktop window and its event loop: a GLFW window with an OpenGL 3
// renderer for the GUI toolkit. The application is called once per frame;
// the loop sleeps while nothing happens and wakes for input, for repaint
// requests and for messages from worker threads.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A rendered window image: RGBA, rows from the top.
struct CapturedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// A handle that any thread may keep to ask the window for a repaint (worker
// threads after each message they send). Copies share one target. Once the
// window has closed, requests are only counted, so a worker that outlives
// the window stays safe; so does a handle that never had a window (tests).
class GuiContext {
public:
    GuiContext();
    void request_repaint() const;
    unsigned long repaint_requests() const;
    // How the running window wakes its loop from any thread; an empty
    // function once it closes. Returns when no request is still calling the
    // previous one.
    void set_waker(std::function<void()> waker);

private:
    struct Target;
    std::shared_ptr<Target> target_;
};

// What the application asks of the window during one frame; the loop reads
// it once the frame is drawn.
struct Frame {
    GuiContext* ctx = nullptr;
    bool repaint = false;          // another frame right after this one
    double repaint_after = -1;     // another frame within this many seconds
    bool keep_painting = false;    // paint even while hidden (screenshots)
    std::function<void(CapturedImage)> capture;  // capture this frame's image

    void request_repaint() { repaint = true; }
    void request_repaint_after(double seconds) {
        if (repaint_after < 0 || seconds < repaint_after) repaint_after = seconds;
    }
    void request_capture(std::function<void(CapturedImage)> done) { capture = std::move(done); }
    void keep_painting_when_hidden() { keep_painting = true; }
    GuiContext& context() { return *ctx; }
};

// The program's per-frame callbacks.
class Application {
public:
    virtual ~Application() = default;
    // Called first every frame; nothing but screenshot upkeep.
    virtual void logic(Frame& frame) = 0;
    // The whole frame: draws the window and applies the user's actions.
    virtual void ui(Frame& frame) = 0;
    // When the window is asked to close (by the user, or by SIGTERM, SIGINT
    // or SIGHUP): true lets it close; false keeps it open, and frames go on.
    virtual bool on_close() { return true; }
};

// A square RGBA window icon.
struct IconPixels {
    uint32_t size = 0;
    std::vector<uint8_t> rgba;
};

struct WindowOptions {
    std::string title = "Quorly";
    float width = 1280;
    float height = 800;
    float min_width = 960;
    float min_height = 560;
    // The icon, which may still be in the making when the window opens: it
    // is set as soon as it is ready. None when not valid.
    std::shared_future<IconPixels> icon;
    // Screenshot mode: no focus on opening, kept below other windows,
    // rendered offscreen so a covered window still captures, a fixed frame
    // time so that the same state always gives the same image.
    bool screenshot = false;
    // Called between frames, before each one begins; true when it replaced
    // the toolkit's font atlas, which is then uploaded before the frame.
    std::function<bool()> between_frames;
};

using Creator = std::function<std::unique_ptr<Application>(GuiContext& context)>;

// Opens the window and runs its loop until it is closed. Returns the
// platform's error text when the window or its renderer can't be made, or
// an error when the creator gives no application (the window then closes
// before its first frame).
std::optional<std::string> run_window(const WindowOptions& options, const Creator& create);

}  // namespace platform

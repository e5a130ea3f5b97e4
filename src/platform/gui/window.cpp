#include "platform/gui/window.hpp"

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include "platform/gui/file_dialogs.hpp"
#include "platform/gui/frame_pacing.hpp"
#include "platform/gui/key_feed.hpp"
#include "platform/gui/renderer.hpp"
#include "platform/start_guard.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <new>
#include <system_error>
#include <thread>

namespace platform {

namespace {


std::string glfw_error_text() {
    const char* description = nullptr;
    glfwGetError(&description);
    return description ? description : "the window could not be created";
}

// Asks the window manager to keep the window below all others. Without a
// window manager nothing listens, which is fine.
void keep_below(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    Window w = glfwGetX11Window(window);
    if (!display || !w) return;
    Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    Atom below = XInternAtom(display, "_NET_WM_STATE_BELOW", False);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = state;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 1;  // add
    ev.xclient.data.l[1] = static_cast<long>(below);
    ev.xclient.data.l[3] = 1;  // a normal application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &ev);
    // Also as a property, for managers that read it when the window maps.
    XChangeProperty(display, w, state, XA_ATOM, 32, PropModeAppend, reinterpret_cast<unsigned char*>(&below), 1);
    XFlush(display);
}

// Asking the process to end (a desktop logout, Ctrl+C in a terminal, kill)
// closes the window as its close button does, so that the last changes are
// saved first; each signal is one close. The handler only writes to a pipe;
// a thread of its own turns that into a close request and wakes the loop.
std::atomic<int> g_close_asked{0};
int g_signal_pipe[2] = {-1, -1};

void on_end_signal(int) {
    char c = 1;
    ssize_t n = write(g_signal_pipe[1], &c, 1);
    (void)n;
}

// Set when no thread could be made to watch the pipe: the loop reads it
// itself, and never sleeps long between two looks.
bool g_loop_watches_signals = false;
constexpr double SIGNAL_LOOK_SECONDS = 0.25;

// The signals noted in the pipe since the last look, without waiting.
void take_end_signals() {
    char c;
    while (read(g_signal_pipe[0], &c, 1) == 1) g_close_asked.fetch_add(1);
}

// The thread wakes the loop through the window's context, which wakes
// nothing once the window is gone.
void watch_end_signals(GuiContext context) {
    static bool installed = false;
    if (installed || pipe2(g_signal_pipe, O_CLOEXEC) != 0) return;
    installed = true;
    try {
        std::thread([context] {
            char c;
            for (;;) {
                ssize_t n = read(g_signal_pipe[0], &c, 1);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return;
                g_close_asked.fetch_add(1);
                context.request_repaint();
            }
        }).detach();
    } catch (const std::system_error&) {
        fcntl(g_signal_pipe[0], F_SETFL, O_NONBLOCK);
        g_loop_watches_signals = true;
    }
    struct sigaction sa {};
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

// The window's input on its way to the toolkit: every event goes through
// the feed, which hands each frame its share in the order the events came.
// Every callback notes that input arrived, so that the loop knows a wake
// from a timed one.
struct InputState {
    KeyFeed feed;
    bool arrived = false;
    // The window system lost what the window showed: paint it again.
    bool damaged = false;
    GLFWkeyfun toolkit_key = nullptr;
    GLFWcharfun toolkit_char = nullptr;
    GLFWwindowfocusfun toolkit_focus = nullptr;
    GLFWscrollfun toolkit_scroll = nullptr;
    GLFWcursorenterfun toolkit_enter = nullptr;
};
InputState* g_input = nullptr;
// Set by a repaint request from any thread before it wakes the loop.
std::atomic<bool> g_woken{false};

// The keys', buttons' and pointer's state the window system has for the
// window at this moment.
KeyFeed::State input_now(GLFWwindow* window) {
    KeyFeed::State s;
    for (int k = GLFW_KEY_SPACE; k <= GLFW_KEY_LAST && k < KeyFeed::KEY_COUNT; ++k) {
        s.keys[static_cast<size_t>(k)] = glfwGetKey(window, k) == GLFW_PRESS;
    }
    for (int b = 0; b < KeyFeed::BUTTON_COUNT && b <= GLFW_MOUSE_BUTTON_LAST; ++b) {
        s.buttons[static_cast<size_t>(b)] = glfwGetMouseButton(window, b) == GLFW_PRESS;
    }
    glfwGetCursorPos(window, &s.x, &s.y);
    s.placed = true;
    s.inside = glfwGetWindowAttrib(window, GLFW_HOVERED) != 0;
    s.focused = glfwGetWindowAttrib(window, GLFW_FOCUSED) != 0;
    return s;
}

void install_input(GLFWwindow* window, InputState& in) {
    g_input = &in;
    // Each set returns the toolkit's handler, installed before.
    in.toolkit_key = glfwSetKeyCallback(window, [](GLFWwindow*, int key, int scancode, int action, int mods) {
        g_input->arrived = true;
        g_input->feed.key(key, scancode, action, mods);
    });
    in.toolkit_char = glfwSetCharCallback(window, [](GLFWwindow*, unsigned int c) {
        g_input->arrived = true;
        g_input->feed.character(c);
    });
    in.toolkit_focus = glfwSetWindowFocusCallback(window, [](GLFWwindow*, int focused) {
        g_input->arrived = true;
        g_input->feed.focus(focused != 0);
    });
    // The buttons and the pointer's place are given to the toolkit as the
    // feed has told them, not through its own handlers.
    glfwSetMouseButtonCallback(window, [](GLFWwindow*, int button, int action, int mods) {
        g_input->arrived = true;
        g_input->feed.button(button, action, mods);
    });
    in.toolkit_scroll = glfwSetScrollCallback(window, [](GLFWwindow*, double x, double y) {
        g_input->arrived = true;
        g_input->feed.wheel(x, y);
    });
    in.toolkit_enter = glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int entered) {
        g_input->arrived = true;
        g_input->feed.enter(entered != 0);
        // The window system tells nothing of the pointer's moves outside the
        // window (unless a button is held): its place as it left is where
        // the toolkit keeps it.
        if (!entered) {
            double x = 0, y = 0;
            glfwGetCursorPos(w, &x, &y);
            g_input->feed.pointer(x, y);
        }
    });
    glfwSetCursorPosCallback(window, [](GLFWwindow*, double x, double y) {
        g_input->arrived = true;
        g_input->feed.pointer(x, y);
    });
    // The toolkit reads the window's size itself; these only count as input.
    glfwSetWindowSizeCallback(window, [](GLFWwindow*, int, int) { g_input->arrived = true; });
    glfwSetFramebufferSizeCallback(window, [](GLFWwindow*, int, int) { g_input->arrived = true; });
    glfwSetWindowRefreshCallback(window, [](GLFWwindow*) {
        g_input->arrived = true;
        g_input->damaged = true;
    });
    // A window restored or moved to another scale shows what it is given
    // next, not what it showed before.
    glfwSetWindowIconifyCallback(window, [](GLFWwindow*, int) {
        g_input->arrived = true;
        g_input->damaged = true;
    });
    glfwSetWindowContentScaleCallback(window, [](GLFWwindow*, float, float) {
        g_input->arrived = true;
        g_input->damaged = true;
    });
    // The toolkit starts from what the window has now: the pointer's place,
    // the focus.
    in.feed.resume(input_now(window));
}

// The toolkit's shutdown puts back its own handlers' predecessors; the
// rest go too, before the window.
void remove_input(GLFWwindow* window) {
    glfwSetCursorPosCallback(window, nullptr);
    glfwSetWindowSizeCallback(window, nullptr);
    glfwSetFramebufferSizeCallback(window, nullptr);
    glfwSetWindowRefreshCallback(window, nullptr);
    glfwSetWindowIconifyCallback(window, nullptr);
    glfwSetWindowContentScaleCallback(window, nullptr);
    glfwSetKeyCallback(window, nullptr);
    glfwSetCharCallback(window, nullptr);
    glfwSetWindowFocusCallback(window, nullptr);
    glfwSetMouseButtonCallback(window, nullptr);
    glfwSetScrollCallback(window, nullptr);
    glfwSetCursorEnterCallback(window, nullptr);
    g_input = nullptr;
}

// This frame's share of the waiting input, given to the toolkit: keys,
// characters, the focus and the wheel through its handlers, the buttons and
// the pointer's place over what its start of frame read from the window
// system (the state of this moment, not of the events handed so far).
// True when some still wait.
bool feed_input(GLFWwindow* window, InputState& in) {
    const bool more = in.feed.feed([&](const KeyFeed::Event& e) {
        switch (e.kind) {
            case KeyFeed::Event::Kind::Key:
                if (in.toolkit_key) in.toolkit_key(window, e.key, e.scancode, e.action, e.mods);
                break;
            case KeyFeed::Event::Kind::Char:
                if (in.toolkit_char) in.toolkit_char(window, e.codepoint);
                break;
            case KeyFeed::Event::Kind::Focus:
                if (in.toolkit_focus) in.toolkit_focus(window, e.focused ? 1 : 0);
                break;
            case KeyFeed::Event::Kind::Wheel:
                if (in.toolkit_scroll) in.toolkit_scroll(window, e.x, e.y);
                break;
            case KeyFeed::Event::Kind::Enter:
                if (in.toolkit_enter) in.toolkit_enter(window, e.entered ? 1 : 0);
                break;
            case KeyFeed::Event::Kind::Button:
            case KeyFeed::Event::Kind::Pointer: break;
        }
    });
    ImGuiIO& io = ImGui::GetIO();
    const KeyFeed::State& told = in.feed.told();
    // As the toolkit's own start of frame does: the pointer's place counts
    // while it is in the window or the window has the keyboard.
    io.MousePos = told.placed && (told.inside || told.focused)
                      ? ImVec2(static_cast<float>(told.x), static_cast<float>(told.y))
                      : ImVec2(-FLT_MAX, -FLT_MAX);
    for (int b = 0; b < IM_ARRAYSIZE(io.MouseDown) && b < KeyFeed::BUTTON_COUNT; ++b) {
        io.MouseDown[b] = told.buttons[static_cast<size_t>(b)];
    }
    return more;
}

// A file dialog of the program's ran while the window's loop stood still:
// what the user did in the window meanwhile (the window still takes clicks
// and keys while the dialog is up) is dropped, not carried out now that the
// loop goes on. The window system is asked for everything it sent the
// window so far, which is taken and dropped; the toolkit then starts again
// from the state of this moment.
void drop_input_of_dialog(GLFWwindow* window, InputState& in) {
    in.feed.drop();
    if (Display* display = glfwGetX11Display()) XSync(display, False);
    glfwPollEvents();
    in.feed.resume(input_now(window));
    in.arrived = true;
}

CapturedImage read_pixels(int w, int h) {
    CapturedImage img;
    img.width = static_cast<uint32_t>(w);
    img.height = static_cast<uint32_t>(h);
    img.rgba.resize(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
    // OpenGL's rows start at the bottom.
    size_t row = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> tmp(row);
    for (int y = 0; y < h / 2; ++y) {
        uint8_t* a = img.rgba.data() + row * y;
        uint8_t* b = img.rgba.data() + row * (h - 1 - y);
        std::copy(a, a + row, tmp.data());
        std::copy(b, b + row, a);
        std::copy(tmp.data(), tmp.data() + row, b);
    }
    return img;
}

// The icon as the window manager reads it (_NET_WM_ICON: the size, then
// one ARGB pixel in a long each). Set here rather than through the window
// library, which writes through the block it asks for unchecked: an icon
// that can't be had, or no room to hand it over, leaves the window without
// one.
void set_window_icon(GLFWwindow* window, const std::shared_future<IconPixels>& made) {
    Display* display = glfwGetX11Display();
    const Window w = glfwGetX11Window(window);
    if (!display || !w) return;
    try {
        const IconPixels& px = made.get();
        const size_t n = static_cast<size_t>(px.size) * px.size;
        if (px.size == 0 || px.rgba.size() < n * 4) return;
        std::vector<long> data(2 + n);
        data[0] = data[1] = static_cast<long>(px.size);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* p = &px.rgba[i * 4];
            data[2 + i] = static_cast<long>((static_cast<unsigned long>(p[3]) << 24) |
                                            (static_cast<unsigned long>(p[0]) << 16) |
                                            (static_cast<unsigned long>(p[1]) << 8) | p[2]);
        }
        const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
        XChangeProperty(display, w, icon, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
        XFlush(display);
    } catch (const std::bad_alloc&) {
    }
}

// What a run that ran out of memory on this thread leaves to undo.
struct Running {
    GLFWwindow* window = nullptr;
    std::unique_ptr<Application> app;
};

std::optional<std::string> run_in(const WindowOptions& options, const Creator& create, Running& running);

}  // namespace

std::optional<std::string> run_window(const WindowOptions& options, const Creator& create) {
    Running running;
    try {
        return run_in(options, create, running);
    } catch (const std::bad_alloc&) {
        // The toolkit's state may be half changed (the allocation failed in
        // the middle of one of its calls): nothing of it is called again,
        // nor of its handlers, which the window would call as it goes.
        if (running.window) {
            remove_input(running.window);
            glfwSetMonitorCallback(nullptr);
            glfwSetWindowCloseCallback(running.window, nullptr);
        }
        set_dialog_owner({});
        if (running.app) {
            // What wasn't saved yet is, as at a close (the second call is the
            // close that ends without it, when the save failed).
            try {
                if (!running.app->on_close()) running.app->on_close();
            } catch (const std::bad_alloc&) {
            }
            return std::string("not enough memory");
        }
        return std::string("not enough memory to start");
    }
}

namespace {

std::optional<std::string> run_in(const WindowOptions& options, const Creator& create, Running& running) {
    if (!glfwInit()) return glfw_error_text();

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    if (options.screenshot) {
        glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
        glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    }
    // Through EGL the driver makes its context in far less time than
    // through GLX (a tenth of a second less on Mesa's software renderer);
    // a system without EGL gets GLX.
    glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
    auto open_window = [&] {
        return glfwCreateWindow(static_cast<int>(options.width + 0.5f), static_cast<int>(options.height + 0.5f),
                                options.title.c_str(), nullptr, nullptr);
    };
    GLFWwindow* window = open_window();
    if (!window) {
        glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_NATIVE_CONTEXT_API);
        window = open_window();
    }
    if (!window) {
        std::string err = glfw_error_text();
        glfwTerminate();
        return err;
    }
    running.window = window;
    glfwSetWindowSizeLimits(window, static_cast<int>(options.min_width), static_cast<int>(options.min_height),
                            GLFW_DONT_CARE, GLFW_DONT_CARE);
    // Set once ready: checked again after every frame.
    bool icon_pending = options.icon.valid();
    auto set_icon_when_ready = [&] {
        if (!icon_pending || options.icon.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        icon_pending = false;
        set_window_icon(window, options.icon);
    };
    set_icon_when_ready();
    if (options.screenshot) keep_below(window);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    Renderer renderer;
    if (!renderer.load() && options.screenshot) {
        glfwDestroyWindow(window);
        glfwTerminate();
        return std::string("the renderer has no offscreen framebuffers");
    }

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Nothing of the window survives a run.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    if (!ImGui_ImplGlfw_InitForOpenGL(window, true) || !ImGui_ImplOpenGL3_Init("#version 330 core")) {
        ImGui::DestroyContext();
        glfwDestroyWindow(window);
        glfwTerminate();
        return std::string("the OpenGL renderer could not be set up");
    }
    InputState input;
    install_input(window, input);
    // The file dialogs stay above the window, and what the user does in it
    // while one is open is dropped once it closes.
    DialogOwner owner;
    owner.x11_window = glfwGetX11Window(window);
    owner.dialog_closed = [window, &input] { drop_input_of_dialog(window, input); };
    set_dialog_owner(std::move(owner));

    // The renderer's shaders are compiled, and the driver draws once, while
    // the application is still in the making on other threads (its fonts
    // and data): the first frame then only uploads the application's fonts.
    // (Until then the toolkit's own small default font stands in.)
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(4, 4), IM_COL32(255, 255, 255, 1), 2);
        ImGui::GetForegroundDrawList()->AddText(ImVec2(0, 0), IM_COL32(255, 255, 255, 1), "Q");
        ImGui::Render();
        int fw = 0, fh = 0;
        glfwGetFramebufferSize(window, &fw, &fh);
        glViewport(0, 0, fw, fh);
        glClearColor(1.f, 1.f, 1.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        // The first presentation costs the most (the driver sets up its
        // images): paid here too, and the window shows its white fill.
        glfwSwapBuffers(window);
    }
    const ImTextureID warmed_fonts = io.Fonts->TexID;

    GuiContext context;
    // Watched before the application is made (which reads the ledger): an
    // end signal while it loads closes the window once it is up, instead of
    // ending the process unasked.
    watch_end_signals(context);
    auto tear_down = [&] {
        // Workers may still hold the context: from now on it wakes nothing.
        context.set_waker(nullptr);
        g_woken.store(false);
        set_dialog_owner({});
        renderer.release();
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        remove_input(window);
        ImGui::DestroyContext();
        glfwDestroyWindow(window);
        glfwTerminate();
    };
    std::unique_ptr<Application>& app = running.app;
    app = create(context);
    // No application to run (its creator tells its own caller why): the
    // window goes before any frame.
    if (!app) {
        tear_down();
        return std::string("the application couldn't be made");
    }
    // An application that installed fonts of its own has them uploaded now.
    if (io.Fonts->TexID != warmed_fonts || !io.Fonts->TexID) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        renderer.upload_fonts();
    }
    context.set_waker([] {
        g_woken.store(true);
        glfwPostEmptyEvent();
    });

    using clock = std::chrono::steady_clock;
    // A few frames after any input or repaint request let the toolkit
    // settle (hover states, pop-ups that open a frame late).
    int settle_frames = 3;
    double wait_limit = -1;
    ToolkitWatch watch;
    auto next_tick = clock::now();
    const auto tick = std::chrono::microseconds(16667);
    for (;;) {
        if (g_loop_watches_signals) take_end_signals();
        if (g_close_asked.load() > 0) {
            g_close_asked.fetch_sub(1);
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        }
        if (glfwWindowShouldClose(window)) {
            if (app->on_close()) break;
            // Kept open: the frame shows why at once.
            glfwSetWindowShouldClose(window, GLFW_FALSE);
            settle_frames = std::max(settle_frames, 1);
        }
        if (options.screenshot) {
            // Every loop, at about 60 frames a second.
            std::this_thread::sleep_until(next_tick);
            next_tick = std::max(next_tick + tick, clock::now());
            glfwPollEvents();
        } else if (settle_frames > 0) {
            glfwPollEvents();
            --settle_frames;
        } else {
            // Idle: sleep until input, a repaint request from a worker, or
            // the next step of an animation (a spinner, a fading backdrop).
            if (g_loop_watches_signals && (wait_limit < 0 || wait_limit > SIGNAL_LOOK_SECONDS))
                wait_limit = SIGNAL_LOOK_SECONDS;
            if (wait_limit >= 0) glfwWaitEventsTimeout(wait_limit);
            else glfwWaitEvents();
        }
        // Input or a repaint request, also one that came in while the last
        // frames settled, gets its settling frames; the end of a timed wait
        // alone gets the one frame it waited for.
        if (input.arrived || g_woken.exchange(false)) {
            input.arrived = false;
            settle_frames = std::max(settle_frames, 2);
            watch.note_input();
        }
        // Once the file chooser's toolkit runs, it handles its own events
        // every frame: a closed chooser goes away, the desktop's pings are
        // answered.
        gtk_handle_pending();

        if (options.between_frames && options.between_frames()) renderer.upload_fonts();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        if (options.screenshot) io.DeltaTime = 1.0f / 60.0f;
        // Input between the two: the toolkit's start of frame reads it.
        const bool input_waiting = feed_input(window, input);
        ImGui::NewFrame();

        Frame frame;
        frame.ctx = &context;
        app->logic(frame);
        app->ui(frame);
        ImGui::Render();

        int fw = 0;
        int fh = 0;
        glfwGetFramebufferSize(window, &fw, &fh);
        // A frame that paints just what the window shows already (settling
        // frames, idle frames that build an index) is neither painted nor
        // presented again: on a software renderer painting is most of a
        // frame's cost.
        ImDrawData* const draw = ImGui::GetDrawData();
        const bool shown_already = !options.screenshot && !frame.capture && !input.damaged &&
                                   renderer.shows_already(draw, fw, fh);
        if (!shown_already) {
            input.damaged = false;
            if (fw > 0 && fh > 0) {
                renderer.note_presented(options.screenshot ? nullptr : draw, fw, fh);
                const unsigned target = options.screenshot ? renderer.offscreen(fw, fh) : 0;
                renderer.render(draw, target, fw, fh);
                if (frame.capture) {
                    CapturedImage img = read_pixels(fw, fh);
                    frame.capture(std::move(img));
                }
                if (options.screenshot) renderer.present_offscreen();
            } else {
                // Nothing painted (a minimized window): the next frame at a
                // size again paints, whatever was presented before.
                renderer.note_presented(nullptr, fw, fh);
            }
            glfwSwapBuffers(window);
        }

        set_icon_when_ready();
        // The window is up and has drawn: a crash from here on is no start's.
        start_guard_over();
        // What this frame changed is shown by the next ones: input still
        // waiting, the application's request, and what the toolkit still
        // has to show.
        const FollowUp toolkit = watch.after_frame();
        if (frame.repaint || input_waiting || toolkit.now) settle_frames = std::max(settle_frames, 1);
        wait_limit = frame.repaint_after;
        if (toolkit.within >= 0 && (wait_limit < 0 || toolkit.within < wait_limit)) wait_limit = toolkit.within;
        // About to sleep with a text field's caret hidden: one more frame
        // shows it.
        if (settle_frames == 0 && !options.screenshot && watch.caret_needs_frame()) settle_frames = 1;
    }

    tear_down();
    app.reset();
    return std::nullopt;
}

}  // namespace

}  // namespace platform

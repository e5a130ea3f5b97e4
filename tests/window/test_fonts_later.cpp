// A normal start on the register bakes only the fonts that page shows before
// the window's first frame; the rest follow right after it. Once they are
// in, another page looks exactly as it does in a screenshot run, which bakes
// every font before its first frame. Runs the program's real window
// (skipped without a display or without xdotool).
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/process.hpp"

namespace fs = std::filesystem;
using testsupport::Child;

namespace {

const char* const XDOTOOL = "/usr/bin/xdotool";

// The window of process `pid`, once it is mapped: its X id in decimal.
std::string window_of(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        testsupport::ProcessResult r =
            testsupport::run_process({XDOTOOL, "search", "--onlyvisible", "--pid", std::to_string(pid)}, {}, 10);
        if (r.status == 0 && !r.out.empty()) return r.out.substr(0, r.out.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

// The window's pixels as RGB rows from the top.
std::vector<unsigned char> capture(const std::string& window, int& w, int& h) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return {};
    const Window win = std::stoul(window);
    XWindowAttributes at;
    std::vector<unsigned char> out;
    if (XGetWindowAttributes(d, win, &at)) {
        w = at.width;
        h = at.height;
        if (XImage* img = XGetImage(d, win, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap)) {
            out.resize(static_cast<size_t>(w) * h * 3);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const unsigned long p = XGetPixel(img, x, y);
                    unsigned char* o = &out[(static_cast<size_t>(y) * w + x) * 3];
                    o[0] = static_cast<unsigned char>(p >> 16);
                    o[1] = static_cast<unsigned char>(p >> 8);
                    o[2] = static_cast<unsigned char>(p);
                }
            }
            XDestroyImage(img);
        }
    }
    XCloseDisplay(d);
    return out;
}

}  // namespace

TEST(FontsLater, AnotherPageLooksAsInAScreenshotOnceTheRestOfTheFontsAreIn) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (!fs::exists(XDOTOOL)) GTEST_SKIP() << "no xdotool";
    std::string tmpl = (fs::temp_directory_path() / "quorly-fonts-later-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const std::string home = tmpl;
    const testsupport::EnvChanges env = {
        {"HOME", home}, {"XDG_CONFIG_HOME", home + "/config"}, {"USERPROFILE", std::nullopt}, {"TESSARY_VIEW", std::nullopt}};

    // The pointer off the window's place first: a screenshot run shows the
    // hover of wherever the pointer is (an earlier window test may have
    // left it over the page), and the normal window below is compared with
    // the pointer off it.
    ASSERT_EQ(testsupport::run_process({XDOTOOL, "mousemove", "1300", "850"}, {}, 10).status, 0);

    // The demonstration ledger on the home page, every font baked at once.
    testsupport::EnvChanges home_page = env;
    home_page["TESSARY_VIEW"] = "home";
    const std::string shot = home + "/home.png";
    testsupport::ProcessResult r = testsupport::run_process({QUORLY_BINARY, "--screenshot", shot}, home_page, 120);
    ASSERT_EQ(r.status, 0) << r.err;
    int sw = 0, sh = 0, channels = 0;
    unsigned char* want = stbi_load(shot.c_str(), &sw, &sh, &channels, 3);
    ASSERT_NE(want, nullptr);

    // A normal start on the register; the home tab clicked once the window
    // is up, and the pointer taken off the window again.
    {
        Child program({QUORLY_BINARY}, env);
        const std::string window = window_of(program.pid());
        ASSERT_FALSE(window.empty()) << program.err_text();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        // The top tab "Home".
        ASSERT_EQ(testsupport::run_process({XDOTOOL, "mousemove", "--window", window, "660", "24", "click", "1"}, {}, 10).status, 0);
        ASSERT_EQ(testsupport::run_process({XDOTOOL, "mousemove", "--window", window, "1300", "850"}, {}, 10).status, 0);
        // The page settles (the tab's hover fades) within a second.
        std::vector<unsigned char> got;
        int w = 0, h = 0;
        size_t differ = 0;
        for (int attempt = 0; attempt < 20; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            got = capture(window, w, h);
            ASSERT_EQ(w, sw);
            ASSERT_EQ(h, sh);
            // The window and an offscreen image may round a blended edge
            // differently by one; a font of another size differs by far more.
            differ = 0;
            for (size_t i = 0; i < got.size(); ++i) differ += std::abs(int(got[i]) - int(want[i])) > 2;
            if (differ == 0) break;
        }
        EXPECT_EQ(differ, 0u) << "the home page in the normal window differs from the screenshot";
        EXPECT_TRUE(program.running());
    }
    stbi_image_free(want);
    fs::remove_all(home);
}

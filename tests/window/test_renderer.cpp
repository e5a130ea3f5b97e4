// The renderer against the toolkit's own back end, in a hidden window (skipped
// without a display): a frame with a modal dialog, drawn from the kept
// backdrop dimmed as a whole, must give the image the back end gives; the
// backdrop is painted again only when the page behind changes; a frame is
// known as the one the window shows only when it paints just that; and the
// font atlas uploaded as one channel draws text as the four-channel one does.
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gui/renderer.hpp"
#include "x_close.hpp"

namespace {

constexpr int W = 640, H = 400;

#ifndef GL_FRAMEBUFFER
#define GL_FRAMEBUFFER 0x8D40
#endif

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        wintest::keep_display_open();
        if (!glfwInit()) {
            const char* why = nullptr;
            glfwGetError(&why);
            FAIL() << "glfwInit: " << (why ? why : "?");
        }
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window_ = glfwCreateWindow(W, H, "renderer test", nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        glfwMakeContextCurrent(window_);
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        // The program's dimming: black at alpha 100.
        ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 100.0f / 255.0f);
        ASSERT_TRUE(ImGui_ImplGlfw_InitForOpenGL(window_, false));
        ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
        ASSERT_TRUE(ImGui_ImplOpenGL3_CreateDeviceObjects());
        ASSERT_TRUE(renderer_.load());
        ASSERT_TRUE(plain_.load());
        // The back end's own four-channel texture, for the reference images.
        backend_fonts_ = io.Fonts->TexID;
    }

    void TearDown() override {
        if (!window_) return;
        ImGui::GetIO().Fonts->SetTexID(backend_fonts_);
        renderer_.release();
        plain_.release();
        ImGui::GetIO().Fonts->SetTexID(backend_fonts_);
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        glfwDestroyWindow(window_);
        glfwTerminate();
    }

    // One frame: a page with `label` in it, and the dialog when asked for.
    // The page keeps its size whatever the display's, so that only the
    // display (or its scale) differs between two such frames.
    ImDrawData* frame(const std::string& label, bool dialog, ImVec2 display = ImVec2(W, H), float scale = 1.0f) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = display;
        io.DisplayFramebufferScale = ImVec2(scale, scale);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(W, H));
        ImGui::Begin("page##test", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::TextUnformatted(label.c_str());
        for (int i = 0; i < 12; ++i) ImGui::Button(("A button##" + std::to_string(i)).c_str());
        ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(500, 300), 60, IM_COL32(200, 40, 40, 255));
        if (dialog) {
            if (!ImGui::IsPopupOpen("dialog##test")) ImGui::OpenPopup("dialog##test");
            ImGui::SetNextWindowPos(ImVec2(W * 0.5f, H * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
            if (ImGui::BeginPopupModal("dialog##test", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
                ImGui::TextUnformatted("A dialog over the page");
                ImGui::Button("Save##test");
                ImGui::EndPopup();
            }
        }
        ImGui::End();
        ImGui::Render();
        return ImGui::GetDrawData();
    }

    std::vector<unsigned char> pixels(int w = W, int h = H) {
        std::vector<unsigned char> out(static_cast<size_t>(w) * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    // The frame's framebuffer size.
    static int fb_width(const ImDrawData* d) { return static_cast<int>(d->DisplaySize.x * d->FramebufferScale.x); }
    static int fb_height(const ImDrawData* d) { return static_cast<int>(d->DisplaySize.y * d->FramebufferScale.y); }

    // The back end's image of the frame, with its own font texture.
    std::vector<unsigned char> reference(ImDrawData* d) {
        const ImTextureID ours = ImGui::GetIO().Fonts->TexID;
        for (int n = 0; n < d->CmdListsCount; ++n) {
            for (ImDrawCmd& c : d->CmdLists[n]->CmdBuffer) {
                if (c.TextureId == ours) c.TextureId = backend_fonts_;
            }
        }
        const int w = fb_width(d), h = fb_height(d);
        plain_.offscreen(w, h);
        glViewport(0, 0, w, h);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(d);
        std::vector<unsigned char> px = pixels(w, h);
        for (int n = 0; n < d->CmdListsCount; ++n) {
            for (ImDrawCmd& c : d->CmdLists[n]->CmdBuffer) {
                if (c.TextureId == backend_fonts_) c.TextureId = ours;
            }
        }
        return px;
    }

    std::vector<unsigned char> ours(ImDrawData* d) {
        const int w = fb_width(d), h = fb_height(d);
        renderer_.render(d, renderer_.offscreen(w, h), w, h);
        return pixels(w, h);
    }

    // The largest difference of any channel.
    static int largest_difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
        int most = 0;
        for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
        return most;
    }

    GLFWwindow* window_ = nullptr;
    platform::Renderer renderer_;
    platform::Renderer plain_;
    ImTextureID backend_fonts_ = nullptr;
};

TEST_F(RendererTest, FramesMatchTheToolkitsOwnRenderingAndTheBackdropIsPaintedOnlyWhenThePageChanges) {
    renderer_.upload_fonts();

    // A page alone: drawn as it is, nothing kept.
    ImDrawData* d = frame("Balance 1,234.56", false);
    std::vector<unsigned char> want = reference(d);
    EXPECT_EQ(largest_difference(ours(d), want), 0) << "the one-channel font texture draws as the four-channel one";
    EXPECT_EQ(renderer_.backdrop_paints(), 0u);

    // The dialog opens (its first frames are hidden, and the dimming fades
    // in): every frame as the back end draws it.
    for (int f = 0; f < 20; ++f) {
        SCOPED_TRACE(f);
        d = frame("Balance 1,234.56", true);
        want = reference(d);
        EXPECT_LE(largest_difference(ours(d), want), 1);
    }
    const uint64_t painted = renderer_.backdrop_paints();
    EXPECT_GE(painted, 1u) << "the page behind the dialog is kept";

    // The same page: not painted again.
    for (int f = 0; f < 3; ++f) {
        d = frame("Balance 1,234.56", true);
        want = reference(d);
        EXPECT_LE(largest_difference(ours(d), want), 1);
    }
    EXPECT_EQ(renderer_.backdrop_paints(), painted);

    // The page behind changes: painted again, and the image follows it.
    d = frame("Balance 9,999.99", true);
    want = reference(d);
    EXPECT_LE(largest_difference(ours(d), want), 1);
    EXPECT_EQ(renderer_.backdrop_paints(), painted + 1);

    // The dialog closes: the page alone again.
    for (int f = 0; f < 3; ++f) {
        d = frame("Balance 9,999.99", false);
        want = reference(d);
        EXPECT_EQ(largest_difference(ours(d), want), 0);
    }
}

// The frame the window shows already is known by what it was painted from:
// the same lists at the same size, whatever painting it did to them; any
// other text, size or dialog, or fonts uploaded since, is new.
TEST_F(RendererTest, AFrameIsShownAlreadyOnlyWhenItPaintsWhatWasPresented) {
    renderer_.upload_fonts();
    ImDrawData* d = frame("Balance 1,234.56", false);
    EXPECT_FALSE(renderer_.shows_already(d, W, H)) << "nothing was presented yet";
    renderer_.note_presented(d, W, H);
    ours(d);
    d = frame("Balance 1,234.56", false);
    EXPECT_TRUE(renderer_.shows_already(d, W, H));
    EXPECT_FALSE(renderer_.shows_already(d, W + 1, H));
    EXPECT_FALSE(renderer_.shows_already(frame("Balance 1,234.57", false), W, H));

    // With a dialog the painting changes the lists (the dimming goes): what
    // is kept is the frame as it came. While the dimming fades in, each
    // frame is new.
    d = frame("Balance 1,234.56", true);
    renderer_.note_presented(d, W, H);
    EXPECT_FALSE(renderer_.shows_already(frame("Balance 1,234.56", true), W, H)) << "the fade is under way";
    for (int i = 0; i < 60; ++i) d = frame("Balance 1,234.56", true);
    EXPECT_FALSE(renderer_.shows_already(d, W, H));
    renderer_.note_presented(d, W, H);
    ours(d);
    d = frame("Balance 1,234.56", true);
    EXPECT_TRUE(renderer_.shows_already(d, W, H));
    renderer_.upload_fonts();
    EXPECT_FALSE(renderer_.shows_already(d, W, H)) << "the fonts' texture is new";
    renderer_.note_presented(nullptr, W, H);
    EXPECT_FALSE(renderer_.shows_already(d, W, H));
}

// The window resized, or moved to a screen of another scale, while a dialog
// is open and nothing else changes: the kept page is of the old size and
// must be painted again, not stretched (nor its new, empty target shown).
TEST_F(RendererTest, TheBackdropIsPaintedAgainWhenTheWindowsSizeOrScaleChanges) {
    renderer_.upload_fonts();
    for (int f = 0; f < 20; ++f) ours(frame("Balance 1,234.56", true));
    uint64_t painted = renderer_.backdrop_paints();
    ASSERT_GE(painted, 1u);
    struct Case {
        const char* name;
        ImVec2 display;
        float scale;
    };
    const Case cases[] = {
        {"smaller", ImVec2(W - 80, H - 40), 1.0f},
        {"larger again", ImVec2(W, H), 1.0f},
        {"twice the scale", ImVec2(W, H), 2.0f},
        {"the first scale", ImVec2(W, H), 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int f = 0; f < 2; ++f) {
            ImDrawData* d = frame("Balance 1,234.56", true, c.display, c.scale);
            const std::vector<unsigned char> want = reference(d);
            EXPECT_LE(largest_difference(ours(d), want), 1);
        }
        EXPECT_EQ(renderer_.backdrop_paints(), painted + 1) << "painted again once, then kept";
        painted = renderer_.backdrop_paints();
    }
}

TEST_F(RendererTest, ADimmingOtherThanBlackIsDrawnAsItIs) {
    renderer_.upload_fonts();
    ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0.8f, 0.2f, 0.2f, 0.4f);
    for (int f = 0; f < 12; ++f) {
        ImDrawData* d = frame("Balance 1,234.56", true);
        std::vector<unsigned char> want = reference(d);
        EXPECT_LE(largest_difference(ours(d), want), 1);
    }
    EXPECT_EQ(renderer_.backdrop_paints(), 0u);
}

}  // namespace

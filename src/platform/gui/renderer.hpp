// What the window's renderer does beyond the toolkit's OpenGL 3 back end:
// the font atlas goes up as a one-channel texture, and while a modal dialog
// is open the page behind it is kept as an image, dimmed as a whole, instead
// of being painted again every frame (on a software renderer that painting
// is most of a frame's cost, and a dialog blocks every change of the page
// but a few).
#pragma once

#include <cstdint>
#include <memory>

struct ImDrawData;
struct ImDrawList;

namespace platform {

class Renderer {
public:
    Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    ~Renderer();

    // Finds the framebuffer entry points; false when the driver has none
    // (then there is no offscreen target and no kept backdrop).
    bool load();
    bool has_framebuffers() const { return loaded_; }

    // Uploads the toolkit's font atlas (built already) in place of the back
    // end's texture, as one alpha channel that samples as white.
    void upload_fonts();

    // Whether the frame's lists paint exactly what was painted from the lists
    // `note_presented` kept last, at the same size: then the window shows
    // it already, and it needn't be painted and presented again. Kept before
    // render(), which may change the lists as it goes.
    bool shows_already(const ImDrawData* data, int fb_width, int fb_height) const;
    void note_presented(const ImDrawData* data, int fb_width, int fb_height);

    // Renders a frame into the framebuffer `target` (0: the window).
    void render(ImDrawData* data, unsigned target, int fb_width, int fb_height);

    // An offscreen colour target of the framebuffer's size, for screenshots;
    // bound.
    unsigned offscreen(int fb_width, int fb_height);
    // Copies the offscreen target into the window.
    void present_offscreen();

    // How many times the backdrop was painted again since the start.
    uint64_t backdrop_paints() const { return backdrop_paints_; }

    // Frees what it made; the GL context must still be current.
    void release();

private:
    struct Target {
        unsigned fbo = 0;
        unsigned colour = 0;  // a texture for the backdrop, a renderbuffer offscreen
        int width = 0;
        int height = 0;
    };
    bool ensure(Target& t, int w, int h, bool texture);
    void free(Target& t, bool texture);

    bool loaded_ = false;
    unsigned font_texture_ = 0;
    Target offscreen_;
    Target backdrop_;
    // What the backdrop was painted from, while it is valid.
    struct Painted;
    std::unique_ptr<Painted> painted_;
    // What the window shows, while it is known.
    std::unique_ptr<Painted> presented_;
    uint64_t backdrop_paints_ = 0;
    ImDrawList* quad_ = nullptr;
};

}  // namespace platform

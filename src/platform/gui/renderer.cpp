/*
 * Paints the toolkit's draw lists through OpenGL and, while a modal dialog dims the whole display,
 * paints the lists behind it once into a texture and lays that image down in later frames.
 * render() asks find_backdrop() where the dialog's list starts, compares the lists before it with
 * the copy in painted_, repaints the texture only if they differ, then draws the tinted image and
 * the remaining lists. The same copying and comparing serves presented_, which tells whether the
 * window needs painting at all. load() must succeed before any framebuffer function is called, and
 * note_presented() has to run before render(), which alters the dialog's list.
 */
#include "platform/gui/renderer.hpp"

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_opengl3.h>

#include <cstring>
#include <vector>

// Framebuffer objects, one-channel textures and swizzles are core in OpenGL
// 3; libGL's header only names the old parts.
#ifndef GL_FRAMEBUFFER
#define GL_FRAMEBUFFER 0x8D40
#define GL_READ_FRAMEBUFFER 0x8CA8
#define GL_DRAW_FRAMEBUFFER 0x8CA9
#define GL_RENDERBUFFER 0x8D41
#define GL_COLOR_ATTACHMENT0 0x8CE0
#define GL_FRAMEBUFFER_COMPLETE 0x8CD5
#endif
#ifndef GL_RGBA8
#define GL_RGBA8 0x8058
#endif
#ifndef GL_R8
#define GL_R8 0x8229
#endif
#ifndef GL_TEXTURE_SWIZZLE_RGBA
#define GL_TEXTURE_SWIZZLE_RGBA 0x8E46
#endif

namespace platform {

namespace {

// Filled by load(), which stops at the first name it can't find and leaves the later pointers
// null, so none may be called unless loaded_ is true.
struct Framebuffers {
    void (*gen_framebuffers)(GLsizei, GLuint*) = nullptr;
    void (*bind_framebuffer)(GLenum, GLuint) = nullptr;
    void (*framebuffer_renderbuffer)(GLenum, GLenum, GLenum, GLuint) = nullptr;
    void (*framebuffer_texture_2d)(GLenum, GLenum, GLenum, GLuint, GLint) = nullptr;
    GLenum (*check_framebuffer_status)(GLenum) = nullptr;
    void (*gen_renderbuffers)(GLsizei, GLuint*) = nullptr;
    void (*bind_renderbuffer)(GLenum, GLuint) = nullptr;
    void (*renderbuffer_storage)(GLenum, GLenum, GLsizei, GLsizei) = nullptr;
    void (*delete_framebuffers)(GLsizei, const GLuint*) = nullptr;
    void (*delete_renderbuffers)(GLsizei, const GLuint*) = nullptr;
    void (*blit_framebuffer)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum) = nullptr;
};

// One table for the whole process, not one per Renderer.
Framebuffers fb;

// F is deduced from the pointer passed in, so the cast takes its signature from the field. GLFW
// needs a current GL context on the calling thread for this lookup.
template <class F>
bool find(F& f, const char* name) {
    f = reinterpret_cast<F>(glfwGetProcAddress(name));
    return f != nullptr;
}

// What the backdrop was painted from: every list behind the dialog, field
// by field (commands hold padding, so they are not compared as bytes).
struct ListCopy {
    std::vector<ImDrawCmd> cmds;
    std::vector<ImDrawVert> vtx;
    std::vector<ImDrawIdx> idx;
};

}  // namespace

struct Renderer::Painted {
    std::vector<ListCopy> lists;
    ImVec2 pos, size, scale;
    int width = 0, height = 0;
};

namespace {

bool same_cmd(const ImDrawCmd& a, const ImDrawCmd& b) {
    // Textures are compared by name, not by content, and callback data by address. A texture whose
    // pixels change under the same name therefore looks unchanged here.
    return a.ClipRect.x == b.ClipRect.x && a.ClipRect.y == b.ClipRect.y && a.ClipRect.z == b.ClipRect.z &&
           a.ClipRect.w == b.ClipRect.w && a.TextureId == b.TextureId && a.VtxOffset == b.VtxOffset &&
           a.IdxOffset == b.IdxOffset && a.ElemCount == b.ElemCount && a.UserCallback == b.UserCallback &&
           a.UserCallbackData == b.UserCallbackData;
}

bool same_list(const ListCopy& copy, const ImDrawList& list) {
    // Equal sizes come first: the loop and the memcmp calls below index both sides by the copy's
    // sizes.
    if (copy.cmds.size() != static_cast<size_t>(list.CmdBuffer.Size) ||
        copy.vtx.size() != static_cast<size_t>(list.VtxBuffer.Size) ||
        copy.idx.size() != static_cast<size_t>(list.IdxBuffer.Size))
        return false;
    for (int i = 0; i < list.CmdBuffer.Size; ++i) {
        if (!same_cmd(copy.cmds[static_cast<size_t>(i)], list.CmdBuffer[i])) return false;
    }
    // Vertices are three plain fields without padding.
    static_assert(sizeof(ImDrawVert) == sizeof(ImVec2) * 2 + sizeof(ImU32));
    // Comparing bits is stricter than comparing floats (0.0 and -0.0 differ), which costs at most
    // a needless repaint.
    return std::memcmp(copy.vtx.data(), list.VtxBuffer.Data, copy.vtx.size() * sizeof(ImDrawVert)) == 0 &&
           std::memcmp(copy.idx.data(), list.IdxBuffer.Data, copy.idx.size() * sizeof(ImDrawIdx)) == 0;
}

// Whether the first `count` lists of the frame are what `p` was painted from.
template <class Painted>
bool same_lists(const Painted& p, const ImDrawData& d, int count, int w, int h) {
    // For the backdrop, `count` leaves out the dialog's lists, so a change inside the dialog
    // doesn't make the page behind it count as changed.
    if (p.width != w || p.height != h || p.pos.x != d.DisplayPos.x || p.pos.y != d.DisplayPos.y ||
        p.size.x != d.DisplaySize.x || p.size.y != d.DisplaySize.y || p.scale.x != d.FramebufferScale.x ||
        p.scale.y != d.FramebufferScale.y || p.lists.size() != static_cast<size_t>(count))
        return false;
    for (int n = 0; n < count; ++n) {
        if (!same_list(p.lists[static_cast<size_t>(n)], *d.CmdLists[n])) return false;
    }
    return true;
}

// A template because Renderer::Painted is private and can't be named by a free function; the type
// is deduced from the argument instead.
template <class Painted>
void keep_lists(Painted& p, const ImDrawData& d, int count, int w, int h) {
    p.lists.resize(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) {
        const ImDrawList& l = *d.CmdLists[n];
        ListCopy& c = p.lists[static_cast<size_t>(n)];
        // assign() reuses the vectors' capacity, so keeping a page of steady size needs no new
        // allocation.
        c.cmds.assign(l.CmdBuffer.Data, l.CmdBuffer.Data + l.CmdBuffer.Size);
        c.vtx.assign(l.VtxBuffer.Data, l.VtxBuffer.Data + l.VtxBuffer.Size);
        c.idx.assign(l.IdxBuffer.Data, l.IdxBuffer.Data + l.IdxBuffer.Size);
    }
    p.pos = d.DisplayPos;
    p.size = d.DisplaySize;
    p.scale = d.FramebufferScale;
    p.width = w;
    p.height = h;
}

// Where the page behind the top modal dialog ends in the frame's lists, and
// how strongly the toolkit dims it: the dimming is the first command of the
// dialog's own list, one black rectangle over the whole display.
struct Backdrop {
    int lists = 0;      // the lists before the dialog's
    ImU32 alpha = 0;    // of the dimming
    // Points into the live frame's command buffer, not into a copy: render() empties the dimming
    // command through it.
    ImDrawCmd* dim = nullptr;
};

// Accepts only the exact shape of a dimming rectangle and returns false for anything else, which
// makes render() paint the frame in full. `out` is written only on success.
bool find_backdrop(ImDrawData& d, Backdrop& out) {
    ImGuiWindow* modal = ImGui::GetTopMostPopupModal();
    if (!modal || !modal->RootWindow) return false;
    ImDrawList* list = modal->RootWindow->DrawList;
    int k = 0;
    while (k < d.CmdListsCount && d.CmdLists[k] != list) ++k;
    // With k at 0 there is no page behind the dialog to keep; with k at the count the dialog's
    // list isn't part of this frame.
    if (k == 0 || k == d.CmdListsCount || list->CmdBuffer.Size == 0) return false;
    ImDrawCmd& cmd = list->CmdBuffer[0];
    // A rectangle is two triangles, hence six indices.
    if (cmd.ElemCount != 6 || cmd.UserCallback) return false;
    ImVec2 lo(FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX);
    ImU32 col = 0;
    // Indices are relative to the command's VtxOffset, so both steps are checked against their
    // buffers before reading. All six vertices must share one colour, while lo and hi grow to
    // their bounding box.
    for (unsigned i = 0; i < 6; ++i) {
        const unsigned at = cmd.IdxOffset + i;
        if (at >= static_cast<unsigned>(list->IdxBuffer.Size)) return false;
        const unsigned v = cmd.VtxOffset + list->IdxBuffer[static_cast<int>(at)];
        if (v >= static_cast<unsigned>(list->VtxBuffer.Size)) return false;
        const ImDrawVert& vert = list->VtxBuffer[static_cast<int>(v)];
        if (i == 0) col = vert.col;
        else if (vert.col != col) return false;
        lo = ImMin(lo, vert.pos);
        hi = ImMax(hi, vert.pos);
    }
    // Black only: a tint of the image is the same as black laid over it.
    if ((col & ~IM_COL32_A_MASK) != 0) return false;
    const ImVec2 end(d.DisplayPos.x + d.DisplaySize.x, d.DisplayPos.y + d.DisplaySize.y);
    // Half a unit of slack at each edge: on an 800 by 600 display at the origin, a rectangle from
    // 0.5 to 799.5 across still counts as covering the width.
    if (lo.x > d.DisplayPos.x + 0.5f || lo.y > d.DisplayPos.y + 0.5f || hi.x < end.x - 0.5f || hi.y < end.y - 0.5f)
        return false;
    out.lists = k;
    out.alpha = (col & IM_COL32_A_MASK) >> IM_COL32_A_SHIFT;
    out.dim = &cmd;
    return true;
}

// Borrows the lists, so the result is valid only while the `lists` array and the lists in it live.
// The totals are summed again because they must describe this part, not the whole frame.
ImDrawData part_of(const ImDrawData& d, int first, int count, ImDrawList** lists) {
    ImDrawData part;
    part.Valid = true;
    part.CmdLists = lists + first;
    part.CmdListsCount = count;
    for (int n = 0; n < count; ++n) {
        part.TotalVtxCount += part.CmdLists[n]->VtxBuffer.Size;
        part.TotalIdxCount += part.CmdLists[n]->IdxBuffer.Size;
    }
    part.DisplayPos = d.DisplayPos;
    part.DisplaySize = d.DisplaySize;
    part.FramebufferScale = d.FramebufferScale;
    return part;
}

}  // namespace

// Defined here, where Painted is complete, as the unique_ptr members need for destroying it.
Renderer::~Renderer() { delete quad_; }

Renderer::Renderer() = default;

bool Renderer::load() {
    loaded_ = find(fb.gen_framebuffers, "glGenFramebuffers") && find(fb.bind_framebuffer, "glBindFramebuffer") &&
              find(fb.framebuffer_renderbuffer, "glFramebufferRenderbuffer") &&
              find(fb.framebuffer_texture_2d, "glFramebufferTexture2D") &&
              find(fb.check_framebuffer_status, "glCheckFramebufferStatus") &&
              find(fb.gen_renderbuffers, "glGenRenderbuffers") && find(fb.bind_renderbuffer, "glBindRenderbuffer") &&
              find(fb.renderbuffer_storage, "glRenderbufferStorage") &&
              find(fb.delete_framebuffers, "glDeleteFramebuffers") &&
              find(fb.delete_renderbuffers, "glDeleteRenderbuffers") && find(fb.blit_framebuffer, "glBlitFramebuffer");
    return loaded_;
}

void Renderer::upload_fonts() {
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    if (font_texture_) glDeleteTextures(1, &font_texture_);
    // The caller's texture binding is saved here and put back after the upload.
    GLint last = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
    glGenTextures(1, &font_texture_);
    glBindTexture(GL_TEXTURE_2D, font_texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // White with the glyphs' coverage as alpha, as the toolkit's own
    // four-channel texture reads, from a quarter of the bytes.
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    // Rows are packed one byte per pixel. With GL's default alignment of 4, an atlas 510 wide
    // would be read as 512 bytes a row and come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last));
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(font_texture_)));
    // A new texture may get the old one's name: nothing painted stands.
    painted_.reset();
    presented_.reset();
}

// Keeps a target of the right size and rebuilds any other. Only a rebuild leaves the framebuffer
// bound, so callers bind it themselves afterwards.
bool Renderer::ensure(Target& t, int w, int h, bool texture) {
    if (t.fbo && t.width == w && t.height == h) return true;
    free(t, texture);
    fb.gen_framebuffers(1, &t.fbo);
    fb.bind_framebuffer(GL_FRAMEBUFFER, t.fbo);
    if (texture) {
        GLint last = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
        glGenTextures(1, &t.colour);
        glBindTexture(GL_TEXTURE_2D, t.colour);
        // Drawn back pixel for pixel: never blended between texels.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last));
        fb.framebuffer_texture_2d(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.colour, 0);
    } else {
        fb.gen_renderbuffers(1, &t.colour);
        fb.bind_renderbuffer(GL_RENDERBUFFER, t.colour);
        fb.renderbuffer_storage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        fb.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.colour);
    }
    t.width = w;
    t.height = h;
    // free() also zeroes the size, so the next call tries again instead of taking the failed
    // target for a ready one.
    if (fb.check_framebuffer_status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        free(t, texture);
        return false;
    }
    return true;
}

// `texture` must be what ensure() was given, since it decides which kind of object the name in
// `colour` is deleted as. Clearing the target makes a second call do nothing.
void Renderer::free(Target& t, bool texture) {
    if (!t.fbo) return;
    fb.bind_framebuffer(GL_FRAMEBUFFER, 0);
    fb.delete_framebuffers(1, &t.fbo);
    if (texture) glDeleteTextures(1, &t.colour);
    else fb.delete_renderbuffers(1, &t.colour);
    t = Target{};
}

unsigned Renderer::offscreen(int w, int h) {
    // The 0 returned on failure is also the window's framebuffer name, so a caller that hands it
    // to render() paints into the window.
    if (!loaded_ || !ensure(offscreen_, w, h, false)) return 0;
    fb.bind_framebuffer(GL_FRAMEBUFFER, offscreen_.fbo);
    return offscreen_.fbo;
}

void Renderer::present_offscreen() {
    if (!offscreen_.fbo) return;
    fb.bind_framebuffer(GL_READ_FRAMEBUFFER, offscreen_.fbo);
    fb.bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
    fb.blit_framebuffer(0, 0, offscreen_.width, offscreen_.height, 0, 0, offscreen_.width, offscreen_.height,
                        GL_COLOR_BUFFER_BIT, GL_NEAREST);
    fb.bind_framebuffer(GL_FRAMEBUFFER, 0);
}

bool Renderer::shows_already(const ImDrawData* data, int w, int h) const {
    return data && presented_ && same_lists(*presented_, *data, data->CmdListsCount, w, h);
}

void Renderer::note_presented(const ImDrawData* data, int w, int h) {
    // Without data what the window shows is unknown, so the next shows_already() answers false.
    if (!data) {
        presented_.reset();
        return;
    }
    if (!presented_) presented_ = std::make_unique<Painted>();
    keep_lists(*presented_, *data, data->CmdListsCount, w, h);
}

void Renderer::render(ImDrawData* data, unsigned target, int w, int h) {
    auto bind = [&](unsigned fbo) {
        if (loaded_) fb.bind_framebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, w, h);
        glClearColor(1.f, 1.f, 1.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    Backdrop back;
    // No usable backdrop: the frame is painted whole, and the copy is dropped so that the next
    // dialog starts with a fresh painting.
    if (!loaded_ || !data || !find_backdrop(*data, back)) {
        painted_.reset();
        bind(target);
        ImGui_ImplOpenGL3_RenderDrawData(data);
        return;
    }
    // The size is part of the comparison, so a resized window repaints the backdrop into a new
    // texture.
    if (!painted_ || !same_lists(*painted_, *data, back.lists, w, h)) {
        if (!ensure(backdrop_, w, h, true)) {
            painted_.reset();
            bind(target);
            ImGui_ImplOpenGL3_RenderDrawData(data);
            return;
        }
        bind(backdrop_.fbo);
        ImDrawData behind = part_of(*data, 0, back.lists, data->CmdLists);
        ImGui_ImplOpenGL3_RenderDrawData(&behind);
        if (!painted_) painted_ = std::make_unique<Painted>();
        keep_lists(*painted_, *data, back.lists, w, h);
        ++backdrop_paints_;
    }
    bind(target);
    // The kept page, dimmed as the toolkit would dim it, then the dialog
    // without its dimming rectangle.
    if (!quad_) quad_ = new ImDrawList(ImGui::GetDrawListSharedData());
    // Empties the list but keeps its memory from frame to frame.
    quad_->_ResetForNewFrame();
    const ImVec2 a = data->DisplayPos;
    const ImVec2 c(a.x + data->DisplaySize.x, a.y + data->DisplaySize.y);
    quad_->PushClipRect(a, c, false);
    quad_->PushTextureID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(backdrop_.colour)));
    // Black of alpha a over a colour leaves (255 - a) / 255 of it, which a grey tint gives in one
    // pass. With alpha 153, keep is 102 and a white pixel becomes 102.
    const ImU32 keep = 255 - back.alpha;
    quad_->PrimReserve(6, 4);
    // The texture's rows start at the bottom.
    quad_->PrimRectUV(a, c, ImVec2(0, 1), ImVec2(1, 0), IM_COL32(keep, keep, keep, 255));
    quad_->PopTextureID();
    quad_->PopClipRect();
    ImDrawList* quad_list[1] = {quad_};
    ImDrawData quad = part_of(*data, 0, 1, quad_list);
    ImGui_ImplOpenGL3_RenderDrawData(&quad);
    // The image is dimmed already, so drawing this rectangle too would darken the page twice. With
    // no elements the command draws nothing, and the rest of the dialog's list stays as it was.
    back.dim->ElemCount = 0;
    ImDrawData rest = part_of(*data, back.lists, data->CmdListsCount - back.lists, data->CmdLists);
    ImGui_ImplOpenGL3_RenderDrawData(&rest);
}

void Renderer::release() {
    if (loaded_) {
        free(offscreen_, false);
        free(backdrop_, true);
    }
    if (font_texture_) {
        glDeleteTextures(1, &font_texture_);
        font_texture_ = 0;
        // The atlas must not go on naming a deleted texture.
        ImGui::GetIO().Fonts->SetTexID(nullptr);
    }
    delete quad_;
    // Null again, so the destructor's delete has nothing left to do and a later render() makes a
    // new list.
    quad_ = nullptr;
    painted_.reset();
}

}  // namespace platform

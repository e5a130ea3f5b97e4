#include "platform/gui/toolkit_allocator.hpp"

#include <imgui.h>

#include <cstdlib>
#include <new>

// The toolkit's font rasteriser, built here rather than taken from the
// system's stb library: that copy allocates with malloc, whose refusal it
// meets with an assertion (or a write through null) in the middle of the
// font baking. This one allocates through the toolkit's functions. Being in
// the file the program needs for the allocator, its definitions are the
// ones the toolkit's atlas builder is linked to, before the library's.
#define STBTT_malloc(x, u) ((void)(u), ImGui::MemAlloc(x))
#define STBTT_free(x, u) ((void)(u), ImGui::MemFree(x))
#define STB_TRUETYPE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
// Packing through the rectangle packer the toolkit uses (the library's).
#include <stb_rect_pack.h>
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace platform {

namespace {

thread_local bool t_failed = false;

void* checked_alloc(size_t size, void*) {
    void* p = std::malloc(size);
    if (!p && size > 0) {
        t_failed = true;
        throw std::bad_alloc();
    }
    return p;
}

void checked_free(void* p, void*) { std::free(p); }

}  // namespace

void use_checked_toolkit_allocator() {
    ImGuiMemAllocFunc alloc = nullptr;
    ImGuiMemFreeFunc free = nullptr;
    void* data = nullptr;
    ImGui::GetAllocatorFunctions(&alloc, &free, &data);
    // Blocks the toolkit's own functions made are freed by ours alike: both
    // are the C library's.
    if (alloc != checked_alloc) ImGui::SetAllocatorFunctions(checked_alloc, checked_free, nullptr);
}

bool toolkit_failed_on_this_thread() { return t_failed; }

}  // namespace platform

#include <atomic>

#include "platform/gui/window.hpp"

namespace platform {

namespace {
std::atomic<void (*)()> g_waker{nullptr};
std::atomic<unsigned long> g_requests{0};
}  // namespace

void set_repaint_waker(void (*waker)()) { g_waker.store(waker, std::memory_order_release); }

void GuiContext::request_repaint() {
    g_requests.fetch_add(1, std::memory_order_relaxed);
    if (auto waker = g_waker.load(std::memory_order_acquire)) waker();
}

unsigned long GuiContext::repaint_requests() const { return g_requests.load(std::memory_order_relaxed); }

}  // namespace platform

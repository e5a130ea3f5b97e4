#include <atomic>
#include <mutex>

#include "platform/gui/window.hpp"

namespace platform {

// The waker is called under the lock, so that taking it away waits for a
// request in flight: nothing wakes a window that is being torn down.
struct GuiContext::Target {
    std::mutex mutex;
    std::function<void()> waker;
    std::atomic<unsigned long> requests{0};
};

GuiContext::GuiContext() : target_(std::make_shared<Target>()) {}

void GuiContext::set_waker(std::function<void()> waker) {
    std::lock_guard<std::mutex> lock(target_->mutex);
    target_->waker = std::move(waker);
}

void GuiContext::request_repaint() const {
    target_->requests.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(target_->mutex);
    if (target_->waker) target_->waker();
}

unsigned long GuiContext::repaint_requests() const { return target_->requests.load(std::memory_order_relaxed); }

}  // namespace platform

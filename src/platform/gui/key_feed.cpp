#include "platform/gui/key_feed.hpp"

namespace platform {

namespace {

constexpr int RELEASE = 0;
constexpr int PRESS = 1;

}  // namespace

void KeyFeed::key(int key, int scancode, int action, int mods) {
    Event e;
    e.kind = Event::Kind::Key;
    e.key = key;
    e.scancode = scancode;
    e.action = action;
    e.mods = mods;
    queue_.push_back(e);
}

void KeyFeed::character(unsigned int codepoint) {
    Event e;
    e.kind = Event::Kind::Char;
    e.codepoint = codepoint;
    queue_.push_back(e);
}

void KeyFeed::focus(bool focused) {
    Event e;
    e.kind = Event::Kind::Focus;
    e.focused = focused;
    queue_.push_back(e);
}

bool KeyFeed::feed(const std::function<void(const Event&)>& deliver) {
    std::bitset<KEY_COUNT> changed;
    bool pressed = false;
    while (!queue_.empty()) {
        const Event e = queue_.front();
        if (e.kind == Event::Kind::Key && e.key >= 0 && e.key < KEY_COUNT && (e.action == PRESS || e.action == RELEASE)) {
            const bool down = e.action == PRESS;
            if (down_[static_cast<size_t>(e.key)] != down) {
                // The key's second change in this frame: it, and all after
                // it, wait for the next frame.
                if (changed[static_cast<size_t>(e.key)]) break;
                // A release after a press in this frame waits too: the
                // frame shows the pressed key with every key that was down
                // as it went down (Ctrl let go just before N is: Ctrl+N).
                if (!down && pressed) break;
                changed[static_cast<size_t>(e.key)] = true;
                down_[static_cast<size_t>(e.key)] = down;
                pressed = pressed || down;
            }
        } else if (e.kind == Event::Kind::Focus && !e.focused) {
            // The toolkit lets go of every key when the window loses the
            // focus, as the frame begins: a change it is told of in the same
            // frame, before or after, would go unseen.
            if (changed.any()) break;
            down_.reset();
            queue_.pop_front();
            deliver(e);
            break;
        }
        queue_.pop_front();
        deliver(e);
    }
    return !queue_.empty();
}

}  // namespace platform

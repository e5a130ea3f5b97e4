#include "platform/gui/key_feed.hpp"

namespace platform {

namespace {

constexpr int RELEASE = 0;
constexpr int PRESS = 1;
constexpr int LEFT_SHIFT = 340;
constexpr int RIGHT_SHIFT = 344;

}  // namespace

void KeyFeed::push(const Event& e) {
    if (!dropping_) queue_.push_back(e);
}

void KeyFeed::key(int key, int scancode, int action, int mods) {
    push({.kind = Event::Kind::Key, .key = key, .scancode = scancode, .action = action, .mods = mods});
}

void KeyFeed::character(unsigned int codepoint) { push({.kind = Event::Kind::Char, .codepoint = codepoint}); }

void KeyFeed::focus(bool focused) { push({.kind = Event::Kind::Focus, .focused = focused}); }

void KeyFeed::button(int button, int action, int mods) {
    push({.kind = Event::Kind::Button, .key = button, .action = action, .mods = mods});
}

void KeyFeed::wheel(double dx, double dy) { push({.kind = Event::Kind::Wheel, .x = dx, .y = dy}); }

void KeyFeed::pointer(double x, double y) {
    if (dropping_) return;
    // Moves in a row come to their last place: the toolkit sees one place
    // a frame, and a drag of a thousand moves stays one event.
    if (!queue_.empty() && queue_.back().kind == Event::Kind::Pointer) {
        queue_.back().x = x;
        queue_.back().y = y;
        return;
    }
    push({.kind = Event::Kind::Pointer, .x = x, .y = y});
}

void KeyFeed::enter(bool entered) { push({.kind = Event::Kind::Enter, .entered = entered}); }

bool KeyFeed::types() const {
    // The window system reports a typed character right after its key's
    // press; Shift pressed for a capital comes right before that key.
    if (queue_.size() > 1 && queue_[1].kind == Event::Kind::Char) return true;
    const int front = queue_.front().key;
    return (front == LEFT_SHIFT || front == RIGHT_SHIFT) && queue_.size() > 2 &&
           queue_[1].kind == Event::Kind::Key && queue_[1].action == PRESS && queue_[2].kind == Event::Kind::Char;
}

bool KeyFeed::feed(const std::function<void(const Event&)>& deliver) {
    // What the frame has taken so far: the keys whose change it must show,
    // whether one of them went down, whether characters (or keys that only
    // type) went, whether the wheel turned.
    std::bitset<KEY_COUNT> changed;
    bool pressed = false;
    bool typed = false;
    bool wheeled = false;
    // Typing waits for the frame after this one when a key that must be
    // seen went down in the last: the focus may move in this one.
    const bool settling = pressed_last_;
    struct Remember {
        bool& last;
        const bool& now;
        ~Remember() { last = now; }
    } remember{pressed_last_, pressed};
    while (!queue_.empty()) {
        const Event e = queue_.front();
        // The frame takes nothing after this event.
        bool last = false;
        switch (e.kind) {
            case Event::Kind::Key: {
                if (e.key < 0 || e.key >= KEY_COUNT || (e.action != PRESS && e.action != RELEASE)) break;
                const size_t k = static_cast<size_t>(e.key);
                const bool down = e.action == PRESS;
                // No change for the toolkit (a release of a key never seen
                // down): it goes as it comes.
                if (told_.keys[k] == down) break;
                // A release after a press in this frame waits: the frame
                // shows the pressed key with every key that was down as it
                // went down.
                if (!down && pressed) return true;
                if (down && types()) {
                    // A key that types: its character stands for it, and the
                    // two wait together behind a key that went down.
                    if (pressed || settling) return true;
                    typing_[k] = true;
                    typed = true;
                } else if (!down && typing_[k]) {
                    typing_[k] = false;
                } else {
                    // The key's second change in this frame waits, and so
                    // does a press after characters: the program's shortcuts
                    // are read as a frame begins, before any field takes the
                    // frame's characters (Ctrl+N typed after "a" must not
                    // open a row that gets the "a").
                    if (changed[k] || (down && typed)) return true;
                    changed[k] = true;
                    pressed = pressed || down;
                }
                told_.keys[k] = down;
                break;
            }
            case Event::Kind::Char:
                if (pressed || settling) return true;
                typed = true;
                break;
            case Event::Kind::Button: {
                if (e.key < 0 || e.key >= BUTTON_COUNT || (e.action != PRESS && e.action != RELEASE)) break;
                const size_t b = static_cast<size_t>(e.key);
                const bool down = e.action == PRESS;
                if (told_.buttons[b] == down) break;
                if (pressed || typed || wheeled) return true;
                told_.buttons[b] = down;
                last = true;
                break;
            }
            case Event::Kind::Wheel: wheeled = true; break;
            case Event::Kind::Pointer:
                if (wheeled) return true;
                told_.placed = true;
                told_.x = e.x;
                told_.y = e.y;
                break;
            case Event::Kind::Enter:
                if (wheeled) return true;
                told_.inside = e.entered;
                break;
            case Event::Kind::Focus:
                if (e.focused) {
                    told_.focused = true;
                    break;
                }
                // The toolkit lets go of every key when the window loses the
                // focus, as the frame begins: a change it is told of in the
                // same frame, before or after, would go unseen.
                if (changed.any()) return true;
                told_.keys.reset();
                typing_.reset();
                told_.focused = false;
                last = true;
                break;
        }
        queue_.pop_front();
        deliver(e);
        if (last) break;
    }
    return !queue_.empty();
}

void KeyFeed::drop() {
    queue_.clear();
    dropping_ = true;
}

void KeyFeed::resume(const State& now) {
    dropping_ = false;
    if (now.placed && (!told_.placed || now.x != told_.x || now.y != told_.y)) pointer(now.x, now.y);
    if (now.inside != told_.inside) enter(now.inside);
    if (now.focused != told_.focused) focus(now.focused);
    for (int k = 0; k < KEY_COUNT; ++k) {
        if (told_.keys[static_cast<size_t>(k)] && !now.keys[static_cast<size_t>(k)]) key(k, 0, RELEASE, 0);
    }
    for (int b = 0; b < BUTTON_COUNT; ++b) {
        if (told_.buttons[static_cast<size_t>(b)] && !now.buttons[static_cast<size_t>(b)]) button(b, RELEASE, 0);
    }
}

}  // namespace platform

// The keyboard's events on their way to the GUI toolkit. The toolkit keeps
// only whether each key is down, read once per frame, so a press and its
// release that both arrive between two frames (a quick tap: automation
// tools and fast typists make them) would never be seen. The feed holds the
// events back instead: each frame takes at most one change per key, and no
// release after a press (so that a key is seen down together with the keys
// that were down when it was pressed, even if they were let go first), and
// what comes after a held-back change waits with it, so that the order
// stays as typed (a Tab tapped after Ctrl+N is not seen with Ctrl still
// down). Typed characters and focus changes keep their place in that order;
// characters are otherwise not limited per frame.
#pragma once

#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>

namespace platform {

class KeyFeed {
public:
    // The key codes the toolkit knows (its key array's size).
    static constexpr int KEY_COUNT = 512;

    struct Event {
        enum class Kind : uint8_t { Key, Char, Focus };
        Kind kind = Kind::Key;
        // A key: the window system's key code, scan code, action (release 0,
        // press 1, repeat 2) and modifiers.
        int key = 0;
        int scancode = 0;
        int action = 0;
        int mods = 0;
        // A typed character.
        unsigned int codepoint = 0;
        // A focus change of the window.
        bool focused = false;
    };

    void key(int key, int scancode, int action, int mods);
    void character(unsigned int codepoint);
    void focus(bool focused);

    // Hands this frame's share of the waiting events to `deliver`, in their
    // order. True when some wait for the next frame.
    bool feed(const std::function<void(const Event&)>& deliver);
    bool waiting() const { return !queue_.empty(); }

private:
    std::deque<Event> queue_;
    // Each key as the toolkit was last told.
    std::bitset<KEY_COUNT> down_;
};

}  // namespace platform

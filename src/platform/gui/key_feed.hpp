// The window's input on its way to the GUI toolkit, as one ordered stream:
// keys, typed characters, mouse buttons, the wheel, the pointer's moves, its
// leaving and entering the window, and the window's focus.
//
// The toolkit reads its input once per frame as a state (which keys and
// buttons are down, where the pointer is), so a press and its release that
// both arrive between two frames (a quick tap or click: automation tools and
// fast typists make them) would never be seen, and a click would be seen
// where the pointer went after it. The feed holds events back instead: each
// frame takes the events up to the first one that must wait, and everything
// behind that one waits with it, so the toolkit sees them in the order they
// were made:
// - a key changes at most once a frame, and no key is let go after one went
//   down in the same frame (a key is seen down together with the keys that
//   were down when it was pressed: Ctrl let go just before N is Ctrl+N);
// - a key that only types (its press brings its character at once, or it
//   is Shift pressed for a capital) need not be seen down: the toolkit
//   takes the characters, so a frame takes every one of them up to the next
//   key change that must wait;
// - characters and a key going down that must be seen don't share a frame:
//   a text field takes a frame's characters before its keys (Backspace, "a"
//   must not become "a", Backspace), and the program's shortcuts are read
//   before any field takes characters;
// - nor does the frame right after a key that must be seen went down: the
//   toolkit moves the keyboard focus a frame after Tab, and a row opened by
//   a shortcut gives its first field the focus then, and a field that takes
//   the focus in a frame ignores that frame's characters;
// - a mouse button's change is the last event of its frame, and waits when
//   a key went down, characters were typed or the wheel turned in the frame:
//   a click moves the keyboard focus, so what was typed before it belongs to
//   the field it leaves and what is typed after it to the one it enters;
// - the pointer doesn't move after the wheel in the same frame, so the wheel
//   and each click are seen where they were made.
// While a system dialog of the program's runs, nothing the user does in the
// window is kept; once it closes the toolkit starts again from the keys',
// buttons' and pointer's state of that moment.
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
    // The window system's mouse buttons.
    static constexpr int BUTTON_COUNT = 8;

    struct Event {
        enum class Kind : uint8_t { Key, Char, Focus, Button, Wheel, Pointer, Enter };
        Kind kind = Kind::Key;
        // A key: the window system's key code, scan code, action (release 0,
        // press 1, repeat 2) and modifiers. A button: its number in `key`,
        // with the action and modifiers.
        int key = 0;
        int scancode = 0;
        int action = 0;
        int mods = 0;
        // A typed character.
        unsigned int codepoint = 0;
        // A focus change of the window.
        bool focused = false;
        // The pointer entered the window (or left it).
        bool entered = false;
        // The pointer's place in the window, or the wheel's offsets.
        double x = 0;
        double y = 0;
    };

    // The input's state: as the toolkit was last told, or as the window
    // system has it at a moment.
    struct State {
        std::bitset<KEY_COUNT> keys;
        std::bitset<BUTTON_COUNT> buttons;
        // The pointer's last place, once there is one.
        bool placed = false;
        double x = 0;
        double y = 0;
        bool inside = false;
        bool focused = false;
    };

    void key(int key, int scancode, int action, int mods);
    void character(unsigned int codepoint);
    void focus(bool focused);
    void button(int button, int action, int mods);
    void wheel(double dx, double dy);
    void pointer(double x, double y);
    void enter(bool entered);

    // Hands this frame's share of the waiting events to `deliver`, in their
    // order. True when some wait for the next frame.
    bool feed(const std::function<void(const Event&)>& deliver);
    bool waiting() const { return !queue_.empty(); }
    // What the toolkit has been told so far.
    const State& told() const { return told_; }

    // Drops what waits, and every event from now on until `resume`.
    void drop();
    // Takes events again, first those that bring the toolkit to the state
    // `now`: keys and buttons it holds down that are up now are let go, the
    // pointer goes to its place, the focus is as now. A key or button down
    // now that the toolkit never saw go down stays up for it: pressed while
    // nothing was kept, its press isn't made up afterwards.
    void resume(const State& now);
    bool dropping() const { return dropping_; }

private:
    void push(const Event& e);
    // Whether the key press in front only types.
    bool types() const;

    std::deque<Event> queue_;
    State told_;
    // The keys that went down typing, as the toolkit was told.
    std::bitset<KEY_COUNT> typing_;
    // The last frame's share had a key go down that must be seen.
    bool pressed_last_ = false;
    bool dropping_ = false;
};

}  // namespace platform

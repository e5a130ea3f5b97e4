// What the GUI toolkit still has to show after a frame, with no input: the
// event loop asks after every frame, so that a change the frame made (a
// dialog opened, the focus moved, the backdrop's dimming under way) is
// followed by the frames that show it instead of waiting for the pointer to
// move.
#pragma once

#include <cstdint>

namespace platform {

struct FollowUp {
    bool now = false;    // another frame at once
    double within = -1;  // another frame within this many seconds (an animation)
};

// Reads the toolkit's current context (between a frame's rendering and the
// next frame's start).
class ToolkitWatch {
public:
    // After a frame: what the toolkit still owes the screen.
    FollowUp after_frame();
    // Input or a repaint request arrived: the toolkit may settle anew.
    void note_input() { settling_frames_ = 0; }
    // Before the loop sleeps with nothing else to draw: true when one more
    // frame must show a text field's caret, which would otherwise stay in
    // the off half of its blink until the next input.
    bool caret_needs_frame();

private:
    // What the last frame left, to see a change in the next.
    uint32_t active_ = 0;
    uint32_t nav_ = 0;
    const void* nav_window_ = nullptr;
    int popups_ = 0;
    uint32_t top_popup_ = 0;
    // Frames in a row asked for only because windows or tables were still
    // fitting themselves; the toolkit takes a few, never more than this.
    int settling_frames_ = 0;
};

// At most this many such frames in a row (a guard against a window that
// never stops reporting itself as appearing).
inline constexpr int MAX_SETTLING_FRAMES = 12;
// The dimming behind a dialog fades in a sixth of a second: its frames come
// at about the rate of a display.
inline constexpr double ANIMATION_STEP = 1.0 / 60.0;

}  // namespace platform

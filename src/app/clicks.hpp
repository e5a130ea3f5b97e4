// What the pages' buttons share beyond their look: the guard every delete
// button puts on its click, and the steps of the busy spinner.
#pragma once

namespace widgets {

// A delete button's click (arming, confirming or deleting), taken only when
// it is a fresh one: never the second or a later click of a quick burst at
// one spot, which the toolkit counts as a double click. The first click may
// have armed the button, or removed its row and slid the next row's button
// under the pointer; what the later clicks land on was not aimed at.
bool delete_click(bool clicked);

// The busy spinner turns 6 radians a second in 30 steps a second: its
// angle at a time (seconds of the toolkit's clock), and how long until its
// next step, which the frame waits for instead of drawing at full speed.
inline constexpr double SPINNER_STEPS_PER_SECOND = 30;
float spinner_angle(double time);
double spinner_wait(double time);

}  // namespace widgets

// Drop-down lists: the room their entries take, so that every entry shows
// whole.
#pragma once

namespace widgets {

// The air above a drop-down list's first entry and below its last.
inline constexpr float LIST_PADDING_Y = 6;

// A list's greatest height: at most `max_height` (0: no limit), cut down to
// a whole number of one-line entries, so that a list that scrolls never
// ends in part of one.
float whole_entries_height(float max_height);

// The toolkit's drop-down list of plain entries, with the air of the
// program's other lists at its ends (without it the last entry's letters
// run into the border and are cut).
bool begin_plain_combo(const char* id, const char* preview);

}  // namespace widgets

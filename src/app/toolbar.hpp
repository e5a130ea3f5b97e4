// The bottom bar's status line: how a message is laid out beside the bar's
// buttons.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace toolbar {

// The status text in lines of at most `width` points in the body font:
// one line when it fits, else as many as it needs up to STATUS_MAX_LINES,
// broken between words where it can be (inside a word only when a word
// alone is wider than a line), and at a line break of the text. Only what
// doesn't fit on the last line is cut, and the last line then ends in "…".
// No lines for an empty text. The work stops at the last line's end, so a
// long text costs no more than a short one.
inline constexpr size_t STATUS_MAX_LINES = 3;
struct StatusLines {
    std::vector<std::string> lines;
    bool cut = false;  // some of the text isn't shown
};
StatusLines status_lines(std::string_view text, float width);

}  // namespace toolbar

// Helpers shared by the report pages' tests: the texts a window painted in
// the last frame, and clicks on them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/headless.hpp"
#include "register/fixtures.hpp"

namespace reptest {

using regtest::PaintedText;

inline std::vector<PaintedText> runs(const char* window) {
    const ImGuiWindow* w = regtest::window_named(window);
    return w ? regtest::painted_runs(w) : std::vector<PaintedText>{};
}

// The first text `window` painted that reads `text`.
inline std::optional<PaintedText> painted(const char* window, const std::string& text) {
    for (const PaintedText& t : runs(window)) {
        if (t.text == text) return t;
    }
    return std::nullopt;
}

inline bool shows(const char* window, const std::string& text) { return painted(window, text).has_value(); }

inline void frames(testsupport::Headless& h, App& app, int n = 2) {
    for (int i = 0; i < n; ++i) h.frame(app);
}

// A click that the next one won't make a double click of.
inline void click(testsupport::Headless& h, App& app, ImVec2 p) {
    h.click(app, p.x, p.y);
    frames(h, app, 30);
}

inline void click_text(testsupport::Headless& h, App& app, const char* window, const std::string& text) {
    std::optional<PaintedText> t = painted(window, text);
    ASSERT_TRUE(t) << text;
    click(h, app, t->centre());
}

// The texts of the hover text shown now, joined.
inline std::string tooltip_text() {
    std::string shown;
    if (const ImGuiWindow* tip = regtest::window_named("##Tooltip")) {
        for (const std::string& s : regtest::painted_texts(tip)) shown += s;
    }
    return shown;
}

}  // namespace reptest

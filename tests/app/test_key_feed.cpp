// The input feed between the window system and the toolkit: what each frame
// is given of a batch of events that all arrived between two frames, and
// what is dropped while a file dialog runs.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gui/key_feed.hpp"

namespace {

using platform::KeyFeed;

constexpr int RELEASE = 0, PRESS = 1, REPEAT = 2;

// The window system's codes of the keys the cases use.
const std::map<std::string, int>& key_codes() {
    static const std::map<std::string, int> codes = {
        {"A", 65},     {"B", 66},      {"N", 78},   {"Tab", 258},  {"Enter", 257},
        {"BS", 259},   {"Shift", 340}, {"Ctrl", 341}, {"-1", -1},  {"600", 600},
    };
    return codes;
}

std::string key_name(int code) {
    for (const auto& [name, c] : key_codes()) {
        if (c == code) return name;
    }
    return std::to_string(code);
}

// One event a token: "+K" presses key K, "-K" releases it, "*K" repeats it,
// "'c" types c, "dN"/"uN" presses and releases mouse button N, "w" turns the
// wheel a notch, "@x,y" moves the pointer, "leave"/"enter" the pointer's
// leaving and entering the window, "blur"/"focus" the window's focus.
void push(KeyFeed& feed, const std::string& token) {
    const char c = token[0];
    const std::string rest = token.substr(1);
    if (c == '+' || c == '-' || c == '*') {
        feed.key(key_codes().at(rest), 0, c == '+' ? PRESS : c == '-' ? RELEASE : REPEAT, 0);
    } else if (c == '\'') {
        feed.character(static_cast<unsigned>(token[1]));
    } else if (c == 'd' || c == 'u') {
        feed.button(std::stoi(rest), c == 'd' ? PRESS : RELEASE, 0);
    } else if (token == "w") {
        feed.wheel(0, 1);
    } else if (c == '@') {
        const size_t comma = rest.find(',');
        feed.pointer(std::stod(rest.substr(0, comma)), std::stod(rest.substr(comma + 1)));
    } else if (token == "leave" || token == "enter") {
        feed.enter(token == "enter");
    } else {
        feed.focus(token == "focus");
    }
}

void push_all(KeyFeed& feed, const std::string& tokens) {
    std::istringstream in(tokens);
    for (std::string t; in >> t;) push(feed, t);
}

std::string told(const KeyFeed::Event& e) {
    switch (e.kind) {
        case KeyFeed::Event::Kind::Key:
            return (e.action == PRESS ? "+" : e.action == RELEASE ? "-" : "*") + key_name(e.key);
        case KeyFeed::Event::Kind::Char: return std::string("'") + static_cast<char>(e.codepoint);
        case KeyFeed::Event::Kind::Focus: return e.focused ? "focus" : "blur";
        case KeyFeed::Event::Kind::Button: return (e.action == PRESS ? "d" : "u") + std::to_string(e.key);
        case KeyFeed::Event::Kind::Wheel: return "w";
        case KeyFeed::Event::Kind::Pointer:
            return "@" + std::to_string(static_cast<int>(e.x)) + "," + std::to_string(static_cast<int>(e.y));
        case KeyFeed::Event::Kind::Enter: return e.entered ? "enter" : "leave";
    }
    return "?";
}

// The frames' shares of what waits, each frame's events joined by spaces.
std::vector<std::string> frames_of(KeyFeed& feed) {
    std::vector<std::string> frames;
    bool more = feed.waiting();
    while (more && frames.size() < 20) {
        std::string f;
        more = feed.feed([&](const KeyFeed::Event& e) { f += (f.empty() ? "" : " ") + told(e); });
        frames.push_back(f);
    }
    EXPECT_FALSE(feed.waiting());
    return frames;
}

// The frames of `batch`; the events of `before` were all fed in frames
// before it.
std::vector<std::string> frames_of(const std::string& batch, const std::string& before = "") {
    KeyFeed feed;
    push_all(feed, before);
    while (feed.feed([](const KeyFeed::Event&) {})) {
    }
    // And a frame with nothing new since.
    feed.feed([](const KeyFeed::Event&) {});
    push_all(feed, batch);
    return frames_of(feed);
}

struct Case {
    const char* what;
    std::string batch;
    std::vector<std::string> frames;
    std::string before = "";
};

void check(const std::vector<Case>& cases) {
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(frames_of(k.batch, k.before), k.frames);
    }
}

TEST(KeyFeed, EachFrameTakesAtMostOneChangePerKeyAndKeepsTheOrder) {
    check({
        {"a held key's press alone", "+A", {"+A"}},
        {"a tap: the release waits a frame", "+A -A", {"+A", "-A"}},
        {"Ctrl+N tapped: both down together, both up in the next", "+Ctrl +N -N -Ctrl", {"+Ctrl +N", "-N -Ctrl"}},
        {"Ctrl let go before N: N is still seen with Ctrl down", "+Ctrl +N -Ctrl -N", {"+Ctrl +N", "-Ctrl -N"}},
        {"the same with Ctrl down since a frame before", "+N -Ctrl -N", {"+N", "-Ctrl -N"}, "+Ctrl"},
        {"keys rolled over: both seen down together", "+Tab -A -Tab", {"+Tab", "-A -Tab"}, "+A"},
        {"releases before a press go with it", "+A -A +Tab", {"+A", "-A +Tab"}},
        {"Tab after Ctrl+N is never seen with Ctrl down", "+Ctrl +N -N -Ctrl +Tab -Tab",
         {"+Ctrl +N", "-N -Ctrl +Tab", "-Tab"}},
        {"the same key tapped twice: four frames", "+A -A +A -A", {"+A", "-A", "+A", "-A"}},
        {"typed characters keep their place behind a held-back key, and skip the frame after it",
         "'x +Tab -Tab 'y 'z", {"'x", "+Tab", "-Tab", "'y 'z"}},
        {"characters alone all go at once", "'a 'b 'c", {"'a 'b 'c"}},
        {"repeats change nothing and wait for nothing", "+A *A *A", {"+A *A *A"}},
        {"a release of a key never pressed changes nothing", "-A +A", {"-A +A"}},
        {"losing the focus ends the frame's share, and a change before it waits", "+A blur -A focus",
         {"+A", "blur", "-A focus"}},
        {"keys the toolkit doesn't know go as they come", "+-1 --1 +600 -600", {"+-1 --1 +600 -600"}},
    });
}

// Keys whose press brings a character only type: the toolkit takes the
// characters, and nothing needs to see those keys down.
TEST(KeyFeed, KeysThatOnlyTypeGoWithTheirCharactersUpToTheNextKeyThatMustWait) {
    check({
        {"a typed word takes one frame", "+A 'a -A +B 'b -B +A 'a -A +A 'a -A", {"+A 'a -A +B 'b -B +A 'a -A +A 'a -A"}},
        {"a key that must be seen waits for the frame after the typing before it", "+A 'a -A +Tab",
         {"+A 'a -A", "+Tab"}},
        {"Enter after typing: in the next frame, its release in the one after", "+A 'a -A +Enter -Enter",
         {"+A 'a -A", "+Enter", "-Enter"}},
        {"typing after a key that went down waits a frame more (Backspace then b)",
         "+A 'a -A +BS -BS +B 'b -B", {"+A 'a -A", "+BS", "-BS", "+B 'b -B"}},
        {"typing after Tab: not in the frame the focus moves in", "+Tab -Tab +A 'a -A", {"+Tab", "-Tab", "+A 'a -A"}},
        {"the same after Shift+Tab", "+Shift +Tab -Tab -Shift +Shift +A 'A -A -Shift",
         {"+Shift +Tab", "-Tab -Shift", "+Shift +A 'A -A -Shift"}},
        {"Ctrl+N after typing: never in the frame of the characters before it", "+A 'a -A +Ctrl +N -N -Ctrl",
         {"+A 'a -A", "+Ctrl +N", "-N -Ctrl"}},
        {"capitals: Shift goes with the letters", "+Shift +A 'A -A -Shift +B 'b -B +Shift +N 'N -N -Shift",
         {"+Shift +A 'A -A -Shift +B 'b -B +Shift +N 'N -N -Shift"}},
        {"Shift+Tab types nothing: Shift is seen down with Tab", "+Shift +Tab -Tab -Shift",
         {"+Shift +Tab", "-Tab -Shift"}},
        {"Shift held over a capital and then Tab: still seen down with Tab", "+Shift +A 'A -A +Tab -Tab -Shift",
         {"+Shift +A 'A -A", "+Tab", "-Tab -Shift"}},
        {"Tab still held as the next letter types: the letter waits for the frame after the next",
         "+Tab +A 'a -Tab -A", {"+Tab", "", "+A 'a -Tab -A"}},
        {"a letter let go after Enter went down waits with Enter's release", "'a +Enter -A -Enter",
         {"'a", "+Enter", "-A -Enter"}, "+A"},
        {"Ctrl+N types nothing: both down together, both up in the next, the new row's first letter after",
         "+Ctrl +N -N -Ctrl +A 'a -A", {"+Ctrl +N", "-N -Ctrl", "+A 'a -A"}},
        {"a key held down typing repeats its character", "+A 'a *A 'a *A 'a -A", {"+A 'a *A 'a *A 'a -A"}},
    });
}

// The buttons, the wheel and the pointer in the same stream: a click is seen
// where it was made, in a frame of its own, and what was typed before it
// never reaches the field it opens.
TEST(KeyFeed, ClicksTheWheelAndThePointerKeepTheirPlaceInTheStream) {
    check({
        {"a click: press and release in frames of their own", "@10,20 d0 u0", {"@10,20 d0", "u0"}},
        {"moves in a row come to their last place", "@1,1 @2,2 @3,3", {"@3,3"}},
        {"the pointer doesn't move away from a click before it is seen", "@1,1 d0 @2,2 u0 @3,3",
         {"@1,1 d0", "@2,2 u0", "@3,3"}},
        {"a click behind typing waits for the next frame, and typing after it for the frame after its release",
         "+A 'a -A @50,60 d0 u0 +B 'b -B", {"+A 'a -A @50,60", "d0", "u0", "+B 'b -B"}},
        {"characters alone before a click", "'a 'b @5,5 d0 u0 'c", {"'a 'b @5,5", "d0", "u0", "'c"}},
        {"a click behind a key held back waits behind it", "+Ctrl +N -N -Ctrl @7,7 d0 u0",
         {"+Ctrl +N", "-N -Ctrl @7,7 d0", "u0"}},
        {"Ctrl+click: the click in the frame after Ctrl went down", "+Ctrl d0 u0 -Ctrl", {"+Ctrl", "d0", "u0", "-Ctrl"}},
        {"Tab then a click: the click waits for the next frame", "+Tab d0 -Tab u0", {"+Tab", "d0", "-Tab u0"}},
        {"Shift still held after a capital: the click after it is seen with Shift down", "+Shift +A 'A -A d0 u0 -Shift",
         {"+Shift +A 'A -A", "d0", "u0", "-Shift"}},
        {"the wheel turns where the pointer was; a move after it waits", "@5,5 w w @6,6 w",
         {"@5,5 w w", "@6,6 w"}},
        {"a click after the wheel waits", "w d0 u0", {"w", "d0", "u0"}},
        {"the wheel behind characters", "'a w 'b", {"'a w 'b"}},
        {"two buttons: each change a frame", "d0 d1 u1 u0", {"d0", "d1", "u1", "u0"}},
        {"a release of a button never pressed changes nothing", "u0 @1,1 d0", {"u0 @1,1 d0"}},
        {"the pointer leaves and comes back", "@5,5 leave enter @6,6", {"@5,5 leave enter @6,6"}},
        {"leaving waits behind the wheel", "w leave", {"w", "leave"}},
        {"a drag: every move after the press waits a frame, then goes as one", "@1,1 d0 @2,2 @3,3 @4,4 u0",
         {"@1,1 d0", "@4,4 u0"}},
        {"losing the focus after a click waits for its frame", "d0 blur u0", {"d0", "blur", "u0"}},
    });
}

// What the window gives the toolkit of the buttons and the pointer, frame
// by frame: the state as the events handed so far left it.
TEST(KeyFeed, TheToldStateFollowsTheFramesNotTheArrivals) {
    KeyFeed feed;
    push_all(feed, "enter @10,20 d0 @30,40 u0 @50,60");
    std::vector<std::string> states;
    bool more = true;
    while (more) {
        more = feed.feed([](const KeyFeed::Event&) {});
        const KeyFeed::State& s = feed.told();
        states.push_back(std::to_string(static_cast<int>(s.x)) + "," + std::to_string(static_cast<int>(s.y)) +
                         (s.buttons[0] ? " down" : " up") + (s.inside ? " inside" : " outside"));
    }
    EXPECT_EQ(states, (std::vector<std::string>{"10,20 down inside", "30,40 up inside", "50,60 up inside"}));
}

// While a file dialog runs nothing of the window's input is kept; then the
// toolkit starts again from the state the window system has.
TEST(KeyFeed, InputWhileDroppingIsNeverDeliveredAndTheToolkitStartsAgainFromNow) {
    struct DropCase {
        const char* what;
        std::string before;   // fed in frames before the dialog
        std::string waiting;  // arrived, but still waiting when the dialog opened
        std::string during;   // arrived while the dialog was open
        KeyFeed::State now;   // the window system's state as it closed
        std::string after;    // arrived after it closed
        std::vector<std::string> frames;
    };
    auto at = [](double x, double y, bool inside = true) {
        KeyFeed::State s;
        s.placed = true;
        s.x = x;
        s.y = y;
        s.inside = inside;
        s.focused = true;
        return s;
    };
    KeyFeed::State shift_down = at(5, 5);
    shift_down.keys[340] = true;
    KeyFeed::State button_down = at(5, 5);
    button_down.buttons[0] = true;
    const DropCase cases[] = {
        {"clicks, typing and the wheel made meanwhile are dropped; the pointer is where it is now",
         "enter focus @1,1", "", "@300,200 d0 u0 @310,220 d0 u0 +A 'a -A w", at(310, 220), "", {"@310,220"}},
        {"what waited when the dialog opened is dropped too", "enter focus @1,1", "+Tab -Tab 'x @2,2 d0 u0", "",
         at(1, 1), "", {"-Tab"}},
        {"keys and buttons the toolkit holds down that are up now are let go", "enter focus @1,1 +Ctrl d0", "",
         "-Ctrl u0", at(1, 1), "", {"-Ctrl u0"}},
        {"a key pressed meanwhile and still down stays up for the toolkit: its release changes nothing",
         "enter focus @1,1", "", "+Shift", shift_down, "-Shift 'a", {"@5,5 -Shift 'a"}},
        {"a button pressed meanwhile and still down: its release is no click", "enter focus @1,1", "", "d0",
         button_down, "u0 @6,6", {"@5,5 u0 @6,6"}},
        {"the pointer left and the window lost the focus meanwhile", "enter focus @1,1", "", "leave blur",
         [&] {
             KeyFeed::State s = at(2000, 10, false);
             s.focused = false;
             return s;
         }(),
         "", {"@2000,10 leave blur"}},
        {"input after it closed goes as usual", "enter focus @1,1", "", "d0 u0", at(1, 1), "+A 'a -A d0 u0",
         {"+A 'a -A", "d0", "u0"}},
    };
    for (const DropCase& k : cases) {
        SCOPED_TRACE(k.what);
        KeyFeed feed;
        push_all(feed, k.before);
        while (feed.feed([](const KeyFeed::Event&) {})) {
        }
        push_all(feed, k.waiting);
        feed.feed([](const KeyFeed::Event&) {});
        feed.drop();
        EXPECT_TRUE(feed.dropping());
        EXPECT_FALSE(feed.waiting());
        push_all(feed, k.during);
        EXPECT_FALSE(feed.waiting()) << "kept while dropping";
        feed.resume(k.now);
        EXPECT_FALSE(feed.dropping());
        push_all(feed, k.after);
        EXPECT_EQ(frames_of(feed), k.frames);
        // The toolkit holds down nothing the window system has up.
        const KeyFeed::State& told = feed.told();
        EXPECT_TRUE((told.keys & ~k.now.keys).none());
        EXPECT_TRUE((told.buttons & ~k.now.buttons).none());
    }
}

}  // namespace

// The key feed between the window system and the toolkit: what each frame
// is given of a batch of key events that all arrived between two frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/key_feed.hpp"

namespace {

using platform::KeyFeed;

constexpr int RELEASE = 0, PRESS = 1, REPEAT = 2;
constexpr int CTRL = 341, TAB = 258, N = 78, A = 65;

// One input: "+K" presses key K, "-K" releases it, "*K" repeats it, "'c"
// types c, "blur"/"focus" are the window's focus changes.
struct In {
    std::string what;
    int key = 0;
};

void push(KeyFeed& feed, const In& in) {
    switch (in.what[0]) {
        case '+': feed.key(in.key, 0, PRESS, 0); break;
        case '-': feed.key(in.key, 0, RELEASE, 0); break;
        case '*': feed.key(in.key, 0, REPEAT, 0); break;
        case '\'': feed.character(static_cast<unsigned>(in.what[1])); break;
        default: feed.focus(in.what == "focus"); break;
    }
}

std::string told(const KeyFeed::Event& e) {
    switch (e.kind) {
        case KeyFeed::Event::Kind::Key:
            return (e.action == PRESS ? "+" : e.action == RELEASE ? "-" : "*") + std::to_string(e.key);
        case KeyFeed::Event::Kind::Char: return std::string("'") + static_cast<char>(e.codepoint);
        case KeyFeed::Event::Kind::Focus: return e.focused ? "focus" : "blur";
    }
    return "?";
}

// The frames' shares of the batch, each frame's events joined by spaces;
// the keys `held` went down in a frame before.
std::vector<std::string> frames_of(const std::vector<In>& batch, const std::vector<int>& held = {}) {
    KeyFeed feed;
    for (int key : held) push(feed, {"+", key});
    while (feed.feed([](const KeyFeed::Event&) {})) {
    }
    for (const In& in : batch) push(feed, in);
    std::vector<std::string> frames;
    bool more = true;
    while (more && frames.size() < 20) {
        std::string f;
        more = feed.feed([&](const KeyFeed::Event& e) { f += (f.empty() ? "" : " ") + told(e); });
        frames.push_back(f);
    }
    EXPECT_FALSE(feed.waiting());
    return frames;
}

TEST(KeyFeed, EachFrameTakesAtMostOneChangePerKeyAndKeepsTheOrder) {
    struct Case {
        const char* what;
        std::vector<In> batch;
        std::vector<std::string> frames;
        std::vector<int> held = {};
    };
    const std::string c = std::to_string(CTRL), n = std::to_string(N), t = std::to_string(TAB),
                      a = std::to_string(A);
    const Case cases[] = {
        {"a held key's press alone", {{"+", A}}, {"+" + a}},
        {"a tap: the release waits a frame", {{"+", A}, {"-", A}}, {"+" + a, "-" + a}},
        {"Ctrl+N tapped: both down together, both up in the next",
         {{"+", CTRL}, {"+", N}, {"-", N}, {"-", CTRL}},
         {"+" + c + " +" + n, "-" + n + " -" + c}},
        {"Ctrl let go before N: N is still seen with Ctrl down", {{"+", CTRL}, {"+", N}, {"-", CTRL}, {"-", N}},
         {"+" + c + " +" + n, "-" + c + " -" + n}},
        {"the same with Ctrl down since a frame before", {{"+", N}, {"-", CTRL}, {"-", N}},
         {"+" + n, "-" + c + " -" + n}, {CTRL}},
        {"keys rolled over: both seen down together", {{"+", TAB}, {"-", A}, {"-", TAB}},
         {"+" + t, "-" + a + " -" + t}, {A}},
        {"releases before a press go with it", {{"+", A}, {"'a"}, {"-", A}, {"+", TAB}},
         {"+" + a + " 'a", "-" + a + " +" + t}},
        {"Tab after Ctrl+N is never seen with Ctrl down",
         {{"+", CTRL}, {"+", N}, {"-", N}, {"-", CTRL}, {"+", TAB}, {"-", TAB}},
         {"+" + c + " +" + n, "-" + n + " -" + c + " +" + t, "-" + t}},
        {"the same key tapped twice: four frames", {{"+", A}, {"-", A}, {"+", A}, {"-", A}},
         {"+" + a, "-" + a, "+" + a, "-" + a}},
        {"typed characters keep their place behind a held-back key",
         {{"'x"}, {"+", TAB}, {"-", TAB}, {"'y"}, {"'z"}},
         {"'x +" + t, "-" + t + " 'y 'z"}},
        {"characters alone all go at once", {{"'a"}, {"'b"}, {"'c"}}, {"'a 'b 'c"}},
        {"repeats change nothing and wait for nothing", {{"+", A}, {"*", A}, {"*", A}}, {"+" + a + " *" + a + " *" + a}},
        {"a release of a key never pressed changes nothing", {{"-", A}, {"+", A}}, {"-" + a + " +" + a}},
        {"losing the focus ends the frame's share, and a change before it waits",
         {{"+", A}, {"blur"}, {"-", A}, {"focus"}},
         {"+" + a, "blur", "-" + a + " focus"}},
        {"keys the toolkit doesn't know go as they come", {{"+", -1}, {"-", -1}, {"+", 600}, {"-", 600}},
         {"+-1 --1 +600 -600"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(frames_of(k.batch, k.held), k.frames);
    }
}

}  // namespace

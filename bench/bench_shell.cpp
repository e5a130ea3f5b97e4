// Headless frames of the whole window on a generated ledger of 100,000
// transactions (or the size bench_size.hpp is told), and the start-up work
// before the first frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <fmt/format.h>

#include "app/startup.hpp"
#include "app/widgets.hpp"
#include "icon/icon.hpp"
#include "platform/gui/frame_pacing.hpp"
#include "platform/gui/key_feed.hpp"
#include "bench_size.hpp"
#include "support/gen_ledger.hpp"
#include "support/headless.hpp"
#include "support/temp_home.hpp"

namespace {

void BM_ShellFrame(benchmark::State& state) {
    testsupport::Headless h;
    auto app = app::make_app_with(benchsize::big(), testsupport::env_of(), std::nullopt);
    app->view = static_cast<View>(state.range(0));
    h.frame(*app);
    for (auto _ : state) h.frame(*app);
}
BENCHMARK(BM_ShellFrame)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The register's frame with a status line of each length: one line, two
// lines (an import's whole result), and far beyond two (a bank refresh
// whose every connection failed, some 4,000 characters), at the smallest
// window width.
void BM_ShellFrameStatus(benchmark::State& state) {
    testsupport::Headless h(960, 800);
    auto app = app::make_app_with(benchsize::big(), testsupport::env_of(), std::nullopt);
    app->view = View::Register;
    const std::string two_lines =
        "Imported 1,234 transactions (2 new accounts, 1 hidden account shown again, 3 new categories, 3 skipped as "
        "already here).";
    std::string many;
    while (many.size() < 4000) many += "First Bank: the bank asks you to sign in again before Quorly can update it. ";
    const std::string texts[] = {"Transaction deleted.", two_lines, many};
    app->status = texts[state.range(0)];
    h.frame(*app);
    for (auto _ : state) h.frame(*app);
}
BENCHMARK(BM_ShellFrameStatus)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
// The same frame with what the window's loop asks the toolkit after it,
// whether more frames must follow (the loop's own cost per frame).
void BM_ShellFrameFollowUp(benchmark::State& state) {
    testsupport::Headless h;
    auto app = app::make_app_with(benchsize::big(), testsupport::env_of(), std::nullopt);
    app->view = static_cast<View>(state.range(0));
    h.frame(*app);
    platform::ToolkitWatch watch;
    for (auto _ : state) {
        h.frame(*app);
        benchmark::DoNotOptimize(watch.after_frame());
    }
}
BENCHMARK(BM_ShellFrameFollowUp)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// An unchanged frame with the purge dialog open over the register, its
// data folder holding as many data files set aside by other programs'
// changes as the argument says (the dialog names the first few).
void BM_PurgeDialogFrame(benchmark::State& state) {
    testsupport::TempHome home;
    std::filesystem::create_directories(home.data_dir());
    for (int64_t i = 0; i < state.range(0); ++i)
        std::ofstream(home.data_dir() + fmt::format("/ledger (changed outside Quorly) 2026-03-14 {:06}.json", i));
    testsupport::Headless h;
    auto app = app::make_app_with(benchsize::big(), testsupport::env_of(), std::nullopt);
    app->purge = std::make_pair(false, false);
    h.frame(*app);
    for (auto _ : state) h.frame(*app);
    if (!app->purge) state.SkipWithError("the dialog closed");
}
BENCHMARK(BM_PurgeDialogFrame)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

// Feeds everything waiting to the toolkit; the frames that took.
int frames_to_feed(platform::KeyFeed& feed) {
    int delivered = 0;
    int frames = 1;
    while (feed.feed([&](const platform::KeyFeed::Event&) { ++delivered; })) ++frames;
    benchmark::DoNotOptimize(delivered);
    return frames;
}

// Quick taps of 100 keys with typed characters between them, all arrived at
// once, fed to the toolkit over the frames they take ("frames").
void BM_KeyFeed(benchmark::State& state) {
    int frames = 0;
    for (auto _ : state) {
        platform::KeyFeed feed;
        for (int k = 0; k < 100; ++k) {
            feed.key(65 + k % 26, 0, 1, 0);
            feed.character(static_cast<unsigned>('a' + k % 26));
            feed.key(65 + k % 26, 0, 0, 0);
        }
        frames = frames_to_feed(feed);
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_KeyFeed)->Unit(benchmark::kMicrosecond);

// 100 characters of a sentence typed faster than frames come (a typing
// tool, or a typist while frames are slow), all queued at once as the
// window system reports them: each capital with Shift pressed around its
// key. How many frames the toolkit needs for them is "frames".
void BM_KeyFeedTyping(benchmark::State& state) {
    std::string text;
    while (text.size() < 100) text += "Starbucks Coffee House, team lunch with Dana and Lee on Friday; 4.50 each. ";
    text.resize(100);
    constexpr int SHIFT = 340, PRESS = 1, RELEASE = 0;
    int frames = 0;
    for (auto _ : state) {
        platform::KeyFeed feed;
        for (char c : text) {
            const bool capital = c >= 'A' && c <= 'Z';
            const int key = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
            if (capital) feed.key(SHIFT, 0, PRESS, 0);
            feed.key(key, 0, PRESS, capital ? 1 : 0);
            feed.character(static_cast<unsigned char>(c));
            feed.key(key, 0, RELEASE, capital ? 1 : 0);
            if (capital) feed.key(SHIFT, 0, RELEASE, 1);
        }
        frames = frames_to_feed(feed);
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_KeyFeedTyping)->Unit(benchmark::kMicrosecond);

void BM_FontAtlas(benchmark::State& state) {
    for (auto _ : state) {
        // Kept alive: the program's font table points into the last atlas
        // built, and later frames in this process still draw with it.
        auto* atlas = new ImFontAtlas();
        widgets::setup_fonts(atlas);
        benchmark::DoNotOptimize(atlas->TexWidth);
    }
}
BENCHMARK(BM_FontAtlas)->Unit(benchmark::kMillisecond)->Iterations(3);

// The fonts a start on the register bakes before its first frame (0), and
// all of them (1), apart from any context as start-up bakes them.
void BM_BakeFonts(benchmark::State& state) {
    const auto choice = state.range(0) == 0 ? widgets::FontChoice::FirstFrame : widgets::FontChoice::All;
    for (auto _ : state) benchmark::DoNotOptimize(widgets::bake_fonts(choice).get());
    state.SetLabel(state.range(0) == 0 ? "first frame" : "all");
}
BENCHMARK(BM_BakeFonts)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WindowIcon(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(icon::icon_data());
}
BENCHMARK(BM_WindowIcon)->Unit(benchmark::kMillisecond);

}  // namespace

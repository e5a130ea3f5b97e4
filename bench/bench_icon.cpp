#include <benchmark/benchmark.h>

#include "icon/icon.hpp"

namespace {

// The window's icon: one resize of the prepared canvas.
void BM_IconPixels256(benchmark::State& state) {
    benchmark::DoNotOptimize(icon::pixels(1024));  // prepare outside the timing
    for (auto _ : state) benchmark::DoNotOptimize(icon::pixels(256));
}
BENCHMARK(BM_IconPixels256)->Unit(benchmark::kMillisecond);

// The one-time preparation: fitting the decoded artwork onto the canvas.
void BM_IconPrepare(benchmark::State& state) {
    const auto art = icon::artwork();
    if (!art) {
        state.SkipWithError("the stored artwork doesn't decode");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(icon::mac_icon(*art));
}
BENCHMARK(BM_IconPrepare)->Unit(benchmark::kMillisecond);

void BM_IconDecode(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(icon::artwork());
}
BENCHMARK(BM_IconDecode)->Unit(benchmark::kMillisecond);

void BM_ResizeLanczos3(benchmark::State& state) {
    const icon::Image canvas{1024, 1024, icon::pixels(1024)};
    const auto size = uint32_t(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(icon::resize_lanczos3(canvas, size, size));
}
BENCHMARK(BM_ResizeLanczos3)->Arg(16)->Arg(256)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace

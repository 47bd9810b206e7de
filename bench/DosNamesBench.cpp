// Short-name assignment for folders of thousands of similar long names (a
// sample pack's kick_0001.wav ...), alone and as a listing through DOS
// find first/next.
#include "pc/Dos.h"
#include "pc/DosNames.h"
#include "pc/Machine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> samplePack(int count) {
    std::vector<std::string> names;
    char buffer[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buffer, sizeof buffer, "kick_%05d.wav", i);
        names.emplace_back(buffer);
    }
    return names;
}

void BM_DosNamesSamplePack(benchmark::State& state) {
    const auto names = samplePack(int(state.range(0)));
    for (auto _ : state) {
        auto named = pc::dos::dosNames(names);
        benchmark::DoNotOptimize(named.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DosNamesSamplePack)->Arg(3000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Folders named as the tracker's own test runs leave them.
void BM_DosNamesTestFolders(benchmark::State& state) {
    std::vector<std::string> names;
    for (int i = 0; i < state.range(0); ++i)
        names.push_back("zktrack-test-" + std::to_string(100000 + i) + "-" + std::to_string(i % 7));
    for (auto _ : state) {
        auto named = pc::dos::dosNames(names);
        benchmark::DoNotOptimize(named.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DosNamesTestFolders)->Arg(3000)->Arg(20000)->Unit(benchmark::kMillisecond);

pc::Machine& benchMachine() {
    static pc::Machine machine;
    machine.makeCurrent();
    return machine;
}

// A whole listing of a real folder: every entry found, its alias made.
void BM_ListSampleFolder(benchmark::State& state) {
    benchMachine();
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("zkbench-names-" + std::to_string(state.range(0)));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const std::string& n : samplePack(int(state.range(0))))
        std::ofstream(dir / n).put('x');
    const std::string mask = (dir / "*.*").string();
    const std::string side = (dir.parent_path() / (dir.filename().string() + "-side")).string();
    for (auto _ : state) {
        // A change of our own forgets the cached listing: each round lists afresh.
        state.PauseTiming();
        pc::dos::makeDirectory(side);
        pc::dos::removeDirectory(side);
        state.ResumeTiming();
        pc::dos::FindData data;
        long found = 0;
        for (bool more = pc::dos::findFirst(mask, 0, data); more; more = pc::dos::findNext(data))
            ++found;
        if (found != state.range(0)) {
            state.SkipWithError("listing incomplete");
            break;
        }
    }
    fs::remove_all(dir);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListSampleFolder)->Arg(3000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

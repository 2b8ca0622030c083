// Throughput of the steps of one run as the tool runs them, at three data
// sizes, so that the cost per byte can be seen to stay flat: the tool's
// loader, the top scan, the two splices, the tool's save.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "lock.h"
#include "ti92p.h"
#include "ti9x.h"

namespace {

const uint8_t block[96] = {};

// A tokenized program of n data bytes whose top is at its very start, with
// one-letter parameters above it up to the trailer, so that the walk to the
// top has to cross all of it.
std::vector<uint8_t> program_file(size_t n)
{
    std::vector<uint8_t> f(88 + n + 3, 0x01);
    std::fill_n(f.begin(), 88, 0);
    std::copy_n("**TI92P*", 8, f.begin());
    f[58] = 1; // one entry
    f[72] = 0x12;
    for (int i = 0; i < 4; i++) // the file size
        f[76 + static_cast<size_t>(i)] = static_cast<uint8_t>(f.size() >> (8 * i));
    f[86] = static_cast<uint8_t>((n + 1) >> 8);
    f[87] = static_cast<uint8_t>(n + 1);
    f[88] = 0xE9;
    f[89] = 0x19;
    f[90] = 0xE4;
    f[91] = 0xE5;
    f[88 + n - 3] = 0x00;
    f[88 + n - 1] = 0x00;
    f[88 + n] = 0xDC;
    return f;
}

struct workspace {
    std::string dir, in, out;
    explicit workspace(size_t n)
    {
        char name[] = "/tmp/vell92p-bench-XXXXXX";
        if (mkdtemp(name) == nullptr)
            std::abort();
        dir = name;
        in = dir + "/in.9xp";
        out = dir + "/out.9xp";
        const std::vector<uint8_t> f = program_file(n);
        std::FILE* fp = std::fopen(in.c_str(), "wb");
        if (fp == nullptr || std::fwrite(f.data(), 1, f.size(), fp) != f.size() || std::fclose(fp) != 0)
            std::abort();
    }
    ~workspace()
    {
        std::remove(in.c_str());
        std::remove(out.c_str());
        rmdir(dir.c_str());
    }
};

void BM_var_open(benchmark::State& state)
{
    workspace w(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        ti9x_file f = var_open(w.in);
        if (f.blocks.size() != 1)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(f.blocks.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_find_top(benchmark::State& state)
{
    workspace w(static_cast<size_t>(state.range(0)));
    const ti9x_file f = var_open(w.in);
    const ti92p_var& v = f.blocks.at(0).var;
    for (auto _ : state)
        benchmark::DoNotOptimize(lock_walk_top(v));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_insert_delete(benchmark::State& state, bool insert)
{
    workspace w(static_cast<size_t>(state.range(0)));
    ti9x_file f = var_open(w.in);
    ti92p_var& v = f.blocks.at(0).var;
    for (auto _ : state) {
        // Each timed splice is undone untimed, so every one works on the same size.
        if (insert) {
            benchmark::DoNotOptimize(var_insert_data(v, 2, 96, block));
            state.PauseTiming();
            var_delete_data(v, 2, 96);
            state.ResumeTiming();
        } else {
            state.PauseTiming();
            var_insert_data(v, 2, 96, block);
            state.ResumeTiming();
            benchmark::DoNotOptimize(var_delete_data(v, 2, 96));
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_var_insert_data(benchmark::State& state)
{
    BM_insert_delete(state, true);
}

void BM_var_delete_data(benchmark::State& state)
{
    BM_insert_delete(state, false);
}

void BM_var_save(benchmark::State& state)
{
    workspace w(static_cast<size_t>(state.range(0)));
    const ti9x_file f = var_open(w.in);
    for (auto _ : state)
        if (var_save(f, w.out) != VAR_SAVE_OK)
            state.SkipWithError("save failed");
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// 1 KB, 8 KB and the largest program that still takes a lock block.
#define SIZES Arg(1024)->Arg(8192)->Arg(65400)
BENCHMARK(BM_var_open)->SIZES;
BENCHMARK(BM_find_top)->SIZES;
BENCHMARK(BM_var_insert_data)->SIZES;
BENCHMARK(BM_var_delete_data)->SIZES;
BENCHMARK(BM_var_save)->SIZES;

} // namespace

BENCHMARK_MAIN();

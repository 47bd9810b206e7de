// Loading speed of the module readers: a 1 MB XM and a 32-channel S3M.
#include "pc/Dos.h"
#include "pc/Machine.h"
#include "sound/FileIo.h"
#include "sound/Module.h"
#include "sound/SoundDevice.h"
#include "sound/formats/FormatTables.h"
#include "sound/formats/XmFormat.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace kvb;

// Builds one XM and one S3M file in the host's temporary folder and times loading each back
// through LoadModule. The XM is assembled as a Module in memory and saved with writeXmModule,
// while the S3M is laid out byte by byte. Each benchmark makes the machine current, creates its
// file once and hands the path to loadModule for the timed loop.
std::string scratch(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

pc::Machine& benchMachine() {
    static pc::Machine machine;
    machine.makeCurrent();
    return machine;
}

// 16 instruments of 60 KB and 40 full patterns of 8 tracks: about 1 MB.
std::string makeXm() {
    std::string path = scratch("ZKBENCH.XM");
    Module* m = createModule();
    m->patternWidth = 8;
    m->trackCount = 8;
    m->patterns = allocatePatterns(40);
    m->patternCount = 40;
    m->orders = allocateOrders(40);
    m->positionCount = 40;
    for (u32 p = 0; p < 40; ++p) {
        m->orders[p].pattern = u16(p);
        m->patterns[p].lastRow = 63;
        m->patterns[p].events = allocateEvents(64, 8);
        // The second value cycles from 1 to 16 to match the 16 instruments: at i = 20 the event
        // begins 44, 5, 4.
        for (u32 i = 0; i < 64 * 8; ++i)
            m->patterns[p].events[i] =
                PatternEvent{u8((i * 7) % 96), u8(1 + i % 16), u8(i % 16), 0xC, u8(i), 0x20};
    }
    m->instruments = allocateInstruments(16);
    m->instrumentCount = 16;
    for (u32 n = 0; n < 16; ++n) {
        Instrument& ins = m->instruments[n];
        createSamples(ins, 1);
        Sample& s = ins.samples[0];
        setSampleDefaults(s);
        s.length = 60000;
        soundDevice.allocateSample(&s, s.length);
        // The product wraps at 256, so instrument 1 repeats 0 to 255 while instrument 0 is all
        // zeros.
        for (u32 k = 0; k < s.length; ++k)
            s.data[k] = u8(k * n);
    }
    pc::dos::Handle h = pc::dos::open(path, pc::dos::OpenMode::Create);
    writeXmModule(h, *m);
    pc::dos::close(h);
    destroyModule(m);
    return path;
}

// 32 channels, 50 patterns with an event on every channel of every row,
// 31 instruments of 8 KB.
std::string makeS3m() {
    std::string path = scratch("ZKBENCH.S3M");
    const u32 patterns = 50, instruments = 31;
    std::vector<u8> b(96, 0);
    b[29] = 16;
    putU16le(&b[32], u16(patterns));
    putU16le(&b[34], u16(instruments));
    putU16le(&b[36], u16(patterns));
    putU16le(&b[42], 2);
    std::memcpy(&b[44], "SCRM", 4);
    b[49] = 6;
    b[50] = 125;
    for (int c = 0; c < 32; ++c)
        b[64 + c] = u8(c % 16);
    for (u32 p = 0; p < patterns; ++p)
        b.push_back(u8(p));
    // Kept as an offset, like the entries of headers, because a later resize may move the buffer.
    std::size_t pointers = b.size();
    b.resize(pointers + 2 * (instruments + patterns));
    // Blocks are addressed in units of 16 bytes, so each must start on such a boundary: the
    // pointer table ends at 308, the first instrument goes to 320 and its pointer is 20.
    auto align = [&] { b.resize((b.size() + 15) / 16 * 16); };
    std::vector<std::size_t> headers;
    for (u32 i = 0; i < instruments; ++i) {
        align();
        putU16le(&b[pointers + 2 * i], u16(b.size() / 16));
        headers.push_back(b.size());
        b.resize(b.size() + 80);
        std::size_t h = headers.back();
        b[h] = 1;
        putU32le(&b[h + 16], 8192);
        b[h + 28] = 64;
        putU32le(&b[h + 32], 8363);
        std::memcpy(&b[h + 76], "SCRS", 4);
    }
    for (u32 p = 0; p < patterns; ++p) {
        align();
        putU16le(&b[pointers + 2 * (instruments + p)], u16(b.size() / 16));
        std::vector<u8> d;
        for (int row = 0; row < 64; ++row) {
            for (int c = 0; c < 32; ++c) {
                // The low five bits of the first byte are the channel; the top three announce note
                // with instrument, volume, and command.
                d.insert(d.end(), {u8(0xE0 | c), u8(0x40 + row % 12), u8(1 + c % 31), 40,
                                   u8(1 + row % 24), u8(row)});
            }
            d.push_back(0);
        }
        std::size_t at = b.size();
        b.resize(at + 2);
        // The stored length counts its own two bytes: 64 rows of 32 * 6 + 1 bytes make 12352,
        // stored as 12354.
        putU16le(&b[at], u16(d.size() + 2));
        b.insert(b.end(), d.begin(), d.end());
    }
    for (u32 i = 0; i < instruments; ++i) {
        align();
        u32 para = u32(b.size() / 16);
        // The sample's paragraph number has 24 bits, with its high byte stored ahead of the low
        // word.
        b[headers[i] + 13] = u8(para >> 16);
        putU16le(&b[headers[i] + 14], u16(para));
        b.resize(b.size() + 8192, u8(0x80 + i));
    }
    // The temporary stream closes at the end of this statement, so the file is complete before
    // anyone loads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return path;
}

// Loading and destruction are timed together, so modules do not pile up across iterations.
void loadModule(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        Module* m = LoadModule(path);
        if (!m) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(m);
        destroyModule(m);
    }
}

void BM_LoadXm1MB(benchmark::State& state) {
    benchMachine();
    // Static, because the benchmark library may call this function repeatedly while it settles the
    // iteration count.
    static const std::string path = makeXm();
    state.counters["bytes"] = double(std::filesystem::file_size(path));
    loadModule(state, path);
}
BENCHMARK(BM_LoadXm1MB)->Unit(benchmark::kMillisecond);

void BM_LoadS3m32Channels(benchmark::State& state) {
    benchMachine();
    static const std::string path = makeS3m();
    state.counters["bytes"] = double(std::filesystem::file_size(path));
    loadModule(state, path);
}
BENCHMARK(BM_LoadS3m32Channels)->Unit(benchmark::kMillisecond);

} // namespace

// Songs as a damaged file may hold them: any note, instrument, command and
// parameter in both columns, envelopes with odd sustain and loop points. The
// player must keep every value it sends inside the device's ranges and read
// nothing outside its tables (the sanitizer builds watch the reads).
#include "player/PlayerTestSupport.h"

#include <random>

using namespace zktest;
using namespace kvb;

TEST(DamagedSong, EveryValueSentStaysInRange) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto any = [&](int n) { return int(random() % unsigned(n)); };
        PlayerHarness h;
        ModuleBuilder b(8, 64);
        b.addPattern(32);
        b.order({0, 1, 0, 7});
        b.linear(seed % 2 == 0).speed(any(4)).tempo(32 + any(224));
        for (int i = 0; i < 4; ++i) {
            int n = b.addInstrument(SampleShape{.defaultVolume = any(80), .withData = i != 3});
            Instrument& in = b.instrument(n);
            in.fadeout = u16(any(5000));
            in.vibratoType = any(6);
            in.vibratoDepth = any(256);
            in.vibratoSweep = any(256);
            in.vibratoSpeed = any(256);
            in.flags = u16(any(2));
            // The top notes name samples that are not there.
            for (int note = 100; note < NOTE_COUNT; ++note)
                in.sampleMap[note] = u8(1 + any(255));
            auto shape = [&](int low, int high) {
                EnvelopeShape e;
                int x = 0;
                for (int p = 0, count = 1 + any(5); p < count; ++p, x += 1 + any(6))
                    e.points.push_back({x, low + any(high - low + 1)});
                e.flags = u16(ENV_ON | any(8));
                e.sustainPoint = any(14) - 1;
                e.loopStart = any(14) - 1;
                e.loopEnd = any(14) - 1;
                return e;
            };
            b.volumeEnvelope(n, shape(0, 128));
            b.panningEnvelope(n, shape(-64, 64));
        }
        for (int pattern = 0; pattern < 2; ++pattern)
            for (int row = 0; row <= b.module().patterns[pattern].lastRow; ++row)
                for (int track = 0; track < 8; ++track) {
                    if (any(3) == 0) continue;
                    PatternEvent& e = b.event(pattern, row, track);
                    e.note = u8(any(3) == 0 ? any(256) : 60 + any(60));
                    e.instrument = u8(any(7));
                    e.leftCommand = u8(any(46));
                    e.leftParameter = u8(any(256));
                    e.rightCommand = u8(any(46));
                    e.rightParameter = u8(any(256));
                    // Short rows, so that many rows pass: speeds of 0..4 and
                    // pattern delays of 0..2.
                    for (auto [command, parameter] :
                         {std::pair{&e.leftCommand, &e.leftParameter},
                          std::pair{&e.rightCommand, &e.rightParameter}}) {
                        if ((*command == FX_SPEED_TEMPO && *parameter <= 32) ||
                            *command == FX_S3M_SPEED)
                            *parameter = u8(*parameter % 5);
                        if (*command == FX_EXTENDED && (*parameter >> 4) == EX_PATTERN_DELAY)
                            *parameter = u8(0xE0 | (*parameter % 3));
                    }
                }
        h.start(b.module());
        h.runTicks(1500);
        for (size_t t = 0; t < h.frames().size(); ++t)
            for (int v = 0; v < 8; ++v) {
                const VoiceFrame& f = h.voice(t, v);
                ASSERT_GE(f.volume, 0) << t << " " << v;
                ASSERT_LE(f.volume, 16384) << t << " " << v;
                ASSERT_GE(f.panning, -64) << t << " " << v;
                ASSERT_LE(f.panning, 64) << t << " " << v;
                ASSERT_GE(f.frequency, 0) << t << " " << v;
            }
        EXPECT_GT(h.rowsPlayed().size(), 200u);
    }
}

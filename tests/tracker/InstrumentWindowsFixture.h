// A started tracker with a song of instruments built by the test, and the
// instrument windows opened at known places.
#pragma once

#include "tracker/AppFixture.h"

#include "gui/Window.h"
#include "sound/SampleEditing.h"
#include "sound/SampleStorage.h"
#include "tracker/common/TrackerWindow.h"
#include "tracker/frame/WindowRegistry.h"
#include "tracker/instruments/InstrumentEditorWindow.h"

#include <cstdio>
#include <vector>

namespace apptest {

struct InstrumentWindowsFixture : AppFixture {
    // `samples[i]` samples for instrument i + 1, each named "s<n>" with 8-bit
    // data of `length` bytes.
    void makeInstruments(const std::vector<int>& samples, kvb::u32 length = 64) {
        kvb::Module& m = zk::song();
        ASSERT_TRUE(kvb::resizeInstruments(m, int(samples.size())));
        for (size_t i = 0; i < samples.size(); ++i) {
            kvb::Instrument& ins = m.instruments[i];
            std::snprintf(ins.name, sizeof ins.name, "ins%zu", i + 1);
            ASSERT_TRUE(kvb::resizeSamples(ins, samples[i]));
            for (int s = 0; s < samples[i]; ++s) {
                std::snprintf(ins.samples[s].name, sizeof ins.samples[s].name, "s%d", s);
                std::vector<kvb::u8> data(length, 0x10);
                ASSERT_TRUE(kvb::replaceSampleData(ins.samples[s], data.data(), length, 0, length));
            }
        }
    }

    // Opens a window of the kind with its top-left at `at` and lets it bind.
    gui::Window& open(int kind, Point at, i16 height = 0) {
        Rect d = zk::windowPlace(kind)->defaultRect;
        i16 h = height ? height : i16(d.y2 - d.y1);
        gui::WindowBase* w =
            zk::openWindowAt(kind, Rect{at.x, at.y, i16(at.x + d.x2 - d.x1), i16(at.y + h)});
        EXPECT_NE(w, nullptr);
        pump(50 * kMs);
        return *static_cast<gui::Window*>(w);
    }

    // A screen point from a window's client coordinates.
    static Point at(const gui::WindowBase& w, int x, int y) {
        Point c = w.clientOrigin();
        return Point{i16(c.x + x), i16(c.y + y)};
    }
    void clickAt(Point p, u16 buttons = gfx::kLeftButton) { click(p.x, p.y, buttons); }

    // A drag with a button from a to b through a few steps, scheduled at
    // once (the window follows the pointer in a loop of its own).
    void drag(Point a, Point b, u16 button = gfx::kLeftButton) {
        pc.moveMouse(a.x, a.y);
        pc.pressButtons(button, 2 * kMs);
        for (int k = 1; k <= 4; ++k)
            pc.moveMouse(a.x + (b.x - a.x) * k / 4, a.y + (b.y - a.y) * k / 4, (2 + 20 * k) * kMs);
        pc.pressButtons(0, 120 * kMs);
        pump(250 * kMs);
    }

    // Types digits and Enter.
    void typeNumber(const char* digits) {
        for (const char* c = digits; *c; ++c) {
            u8 scan = *c == '0' ? 0x0B : u8(0x02 + (*c - '1'));
            pc.tapKey(scan, false, u8(*c));
            pump(20 * kMs);
        }
        pc.tapKey(kScanEnter, false, 0x0D);
        pump(50 * kMs);
    }

    // Pixels of a colour in a screen rectangle.
    static int count(Rect r, u8 colour) {
        int n = 0;
        for (int y = r.y1; y <= r.y2; ++y)
            for (int x = r.x1; x <= r.x2; ++x)
                n += pixel(x, y) == colour;
        return n;
    }
};

} // namespace apptest

// A started tracker with a song of its own (patterns of chosen sizes in the
// order list, one instrument) and the note keyboard installed, for the tests
// of the note keys and the pattern editor.
#pragma once

#include "AppFixture.h"

#include "tracker/common/NoteKeyboardHook.h"
#include "tracker/common/PatternOps.h"
#include "tracker/common/Transport.h"
#include "tracker/frame/WindowRegistry.h"
#include "tracker/patterns/PatternEditor.h"

#include <initializer_list>

namespace apptest {

// Scan codes of note and letter keys.
constexpr u8 kScanQ = 0x10, kScanS = 0x1F, kScanD = 0x20, kScanC = 0x2E, kScanN = 0x31,
             kScanZ = 0x2C;
constexpr u8 kScanX = 0x2D, kScanM = 0x32, kScanComma = 0x33, kScanB = 0x30, kScanE = 0x12,
             kScanL = 0x26;
constexpr u8 kScan1 = 0x02, kScan2 = 0x03, kScan5 = 0x06, kScanF2 = 0x3C, kScanPeriod = 0x34;
constexpr u8 kScanF = 0x21, kScanA = 0x1E, kScanY = 0x15;
constexpr u8 kShift = pc::KeyboardBios::kLeftShift, kCtrl = pc::KeyboardBios::kCtrl,
             kAlt = pc::KeyboardBios::kAlt;

struct PatternEditorFixture : AppFixture {
    void SetUp() override {
        AppFixture::SetUp(); // its AppState::reset() empties the journal and the locks
        zk::installNoteKeyboardHook();
    }
    void TearDown() override {
        zk::removeNoteKeyboardHook();
        AppFixture::TearDown();
    }

    // Patterns of the given row counts, played in that order, `tracks` wide,
    // and one instrument without samples.
    void makeSong(std::initializer_list<int> rows, int tracks = 4) {
        kvb::Module& m = zk::song();
        kvb::setTrackCount(m, tracks);
        kvb::freePatterns(m);
        kvb::freeOrders(m);
        m.patternCount = kvb::u16(rows.size());
        m.patterns = kvb::allocatePatterns(m.patternCount);
        m.positionCount = m.patternCount;
        m.orders = kvb::allocateOrders(m.positionCount);
        int p = 0;
        for (int n : rows) {
            m.patterns[p].lastRow = kvb::u16(n - 1);
            m.patterns[p].events = kvb::allocateEvents(kvb::u32(n), m.patternWidth);
            m.orders[p].pattern = kvb::u16(p);
            ++p;
        }
        if (m.instrumentCount == 0) {
            m.instruments = kvb::allocateInstruments(1);
            m.instrumentCount = 1;
        }
        kvb::preparePlay(m);
        kvb::setPosition(0);
        zk::app().currentInstrument = 1;
        ++zk::app().songGeneration;
    }

    zk::PatternEditor* openEditor() {
        key(kScanF2);
        return zk::patternEditor();
    }
    // Edit mode on through the Space key.
    zk::PatternEditor* openEditing() {
        zk::PatternEditor* e = openEditor();
        if (e && !e->editMode) key(kScanSpace);
        return e;
    }

    static kvb::PatternEvent& cell(int pattern, int track, int row) {
        return *zk::cellAt(zk::song(), pattern, track, row);
    }
    static int row() { return kvb::currentRow(); }
    static int position() { return kvb::currentPosition(); }
};

} // namespace apptest

// The note keys in the keyboard interrupt: which codes become notes, which
// reach the BIOS, and how held notes are reported to the editor.
#include "PatternEditorFixture.h"

#include "gui/Desktop.h"
#include "pc/KeyboardBios.h"

#include <vector>

namespace {

using namespace apptest;

struct NoteKeys : PatternEditorFixture {
    void SetUp() override {
        PatternEditorFixture::SetUp();
        makeSong({64});
        zk::noteKeyboard().notesToEditor = true;
        drainBios();
    }
    void down(u8 scan) {
        pc.keyboard().injectKey(pc.now(), scan, false, true);
        pc.run(5 * kMs);
    }
    void up(u8 scan) {
        pc.keyboard().injectKey(pc.now(), scan, false, false);
        pc.run(5 * kMs);
    }
    // The key words the BIOS received, and empties its buffer.
    int drainBios() {
        int n = 0;
        while (gfx::keyAvailable()) {
            gfx::readKeyCode();
            ++n;
        }
        return n;
    }
    static bool held(int note) { return zk::noteKeyboard().heldNotes.test(std::size_t(note)); }
};

TEST_F(NoteKeys, KeysGiveNotesOfTheOctaveOrReachTheBios) {
    struct Case {
        int octave;
        u8 scan;
        int note; // -1: not a note, the press reaches the BIOS
    } cases[] = {
        {4, kScanZ, 36},
        {4, kScanQ, 48},
        {4, kScanComma, 48},
        {4, 0x29, 46},
        {9, kScanQ, 108},
        {9, 0x1B, -1}, // ] would be 127
        {0, kScanZ, -1},
        {0, kScanM, -1},
        {0, kScanS, -1},
        {0, kScanComma, 0},
        {4, kScanA, -1}, // A plays nothing
        // The number row: 2 is C#, 0 is D# an octave up, = is F#; 1, 4 and - play nothing.
        {4, 0x03, 49},
        {4, 0x0B, 63},
        {4, 0x0D, 66},
        {4, 0x02, -1},
        {4, 0x05, -1},
        {4, 0x0C, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "octave " << c.octave << " scan " << int(c.scan));
        zk::app().currentOctave = c.octave;
        down(c.scan);
        if (c.note >= 0) {
            EXPECT_TRUE(held(c.note));
            EXPECT_EQ(zk::noteKeyboard().pendingNote, c.note);
            EXPECT_EQ(drainBios(), 0);
        } else {
            EXPECT_TRUE(zk::noteKeyboard().heldNotes.none());
            EXPECT_EQ(drainBios(), 1);
        }
        up(c.scan);
        EXPECT_TRUE(zk::noteKeyboard().heldNotes.none());
        EXPECT_EQ(zk::noteKeyboard().pendingNote, -1);
        EXPECT_EQ(drainBios(), 0);
    }
}

TEST_F(NoteKeys, AReleaseOutOfRangeIsSwallowedWithoutANoteOff) {
    zk::app().currentOctave = 9;
    down(kScanQ);
    down(0x1B);
    EXPECT_EQ(drainBios(), 1);
    up(0x1B);
    EXPECT_EQ(zk::noteKeyboard().pendingNote, 108); // no note-off came
    EXPECT_EQ(drainBios(), 0);
    up(kScanQ);
}

TEST_F(NoteKeys, CtrlAndAltMakeOrdinaryKeysAndCtrlCNNeverReachTheBios) {
    // Ctrl+S reaches it: it is a key of Save.
    struct Case {
        u8 modifier, scan;
        int biosKeys;
    } cases[] = {{0x1D, kScanS, 1}, {0x1D, kScanC, 0}, {0x1D, kScanN, 0}, {0x1D, kScanQ, 1},
                 {0x1D, kScanZ, 1}, {0x38, kScanZ, 1}, {0x38, kScanS, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.modifier) << " " << int(c.scan));
        down(c.modifier);
        down(c.scan);
        up(c.scan);
        up(c.modifier);
        EXPECT_TRUE(zk::noteKeyboard().heldNotes.none());
        EXPECT_EQ(drainBios(), c.biosKeys);
    }
    down(kScanZ);
    EXPECT_TRUE(held(36)); // both released: notes again
    up(kScanZ);
}

TEST_F(NoteKeys, AfterAKeyboardAcknowledgeNotesRestUntilAShiftRelease) {
    pc.keyboard().hostByte(0xFA);
    pc.run(5 * kMs);
    drainBios();
    down(kScanZ);
    up(kScanZ);
    EXPECT_FALSE(held(36));
    EXPECT_EQ(drainBios(), 1);
    down(0x2A);
    up(0x2A);
    down(kScanZ);
    EXPECT_TRUE(held(36));
    up(kScanZ);
}

TEST_F(NoteKeys, HeldNotesAreReportedOnceThenRepeatAfterEighteenHundredths) {
    zk::NoteKeyboard& k = zk::noteKeyboard();
    k.autoRepeat = true;
    zk::DueNote due;
    down(kScanZ);
    EXPECT_TRUE(zk::pollNote(due));
    EXPECT_EQ(due.note, 36);
    EXPECT_FALSE(zk::pollNote(due));
    down(kScanZ); // the keyboard's own repeat starts nothing new
    EXPECT_FALSE(zk::pollNote(due));
    pc.run(185 * kMs);
    due = {};
    EXPECT_TRUE(zk::pollNote(due));
    EXPECT_EQ(due.note, 36);
    EXPECT_FALSE(zk::pollNote(due));
    pc.run(15 * kMs);
    EXPECT_TRUE(zk::pollNote(due));
    // Another key pressed and released before a poll is still reported,
    // once; its release ends the repeat of the held one.
    down(kScanX);
    up(kScanX);
    pc.run(200 * kMs);
    EXPECT_TRUE(zk::pollNote(due));
    EXPECT_EQ(due.note, 38);
    pc.run(200 * kMs);
    EXPECT_FALSE(zk::pollNote(due));
    EXPECT_TRUE(held(36));
    up(kScanZ);
    // Without auto-repeat only the press is reported.
    k.autoRepeat = false;
    down(kScanZ);
    EXPECT_TRUE(zk::pollNote(due));
    pc.run(300 * kMs);
    EXPECT_FALSE(zk::pollNote(due));
    up(kScanZ);
}

TEST_F(NoteKeys, PressesBetweenTwoPollsAreReportedInOrderAndDroppedOnRequest) {
    for (u8 scan : {kScanZ, kScanC, kScanZ, kScanQ}) {
        down(scan);
        up(scan);
    }
    EXPECT_EQ(zk::noteKeyboard().pendingNote, -1);
    EXPECT_TRUE(zk::noteKeyboard().heldNotes.none());
    std::vector<int> got;
    zk::DueNote due;
    while (zk::pollNote(due))
        got.push_back(due.note);
    EXPECT_EQ(got, (std::vector<int>{36, 40, 36, 48}));
    // More presses than the queue holds: the first ones are kept.
    for (int i = 0; i < zk::QueuedNotes::kSize + 5; ++i) {
        zk::noteOn(40 + i % 2);
        zk::noteOff(40 + i % 2);
    }
    got.clear();
    while (zk::pollNote(due))
        got.push_back(due.note);
    ASSERT_EQ(got.size(), std::size_t(zk::QueuedNotes::kSize - 1));
    EXPECT_EQ(got.front(), 40);
    EXPECT_EQ(got.back(), 40 + (zk::QueuedNotes::kSize - 2) % 2);
    down(kScanZ);
    down(kScanX);
    zk::dropQueuedNotes();
    EXPECT_FALSE(zk::pollNote(due));
    up(kScanX);
    up(kScanZ);
}

TEST_F(NoteKeys, WithGlobalKeysOffEveryCodeGoesToTheBios) {
    zk::app().globalKeysEnabled = 0;
    down(kScanZ);
    up(kScanZ);
    EXPECT_FALSE(held(36));
    EXPECT_EQ(drainBios(), 1);
    zk::app().globalKeysEnabled = 1;
    zk::removeNoteKeyboardHook();
    down(kScanZ);
    up(kScanZ);
    EXPECT_EQ(drainBios(), 1); // removed: the BIOS alone
    zk::installNoteKeyboardHook();
}

} // namespace

namespace {

using namespace apptest;

// The song's instruments 1 (a looped sample) and 2 (a one-shot sample).
struct Audition : NoteKeys {
    void SetUp() override {
        NoteKeys::SetUp();
        zk::noteKeyboard().notesToEditor = false;
        kvb::Module& m = zk::song();
        kvb::freeInstruments(m);
        m.instruments = kvb::allocateInstruments(2);
        m.instrumentCount = 2;
        for (int i = 0; i < 2; ++i) {
            kvb::Instrument& ins = m.instruments[i];
            kvb::createSamples(ins, 1);
            kvb::Sample& s = ins.samples[0];
            kvb::setSampleDefaults(s);
            s.defaultVolume = s.baseVolume = 64;
            s.length = 20000;
            s.loopMode = i == 0 ? kvb::LOOP_FORWARD : kvb::LOOP_OFF;
            s.loopEnd = s.length;
            kvb::computePitchData(s);
            ASSERT_EQ(kvb::soundDevice.allocateSample(&s, s.length), 0);
            for (kvb::u32 b = 0; b < s.length; ++b)
                s.data[b] = kvb::u8(b * 7);
            kvb::clampLoop(s);
        }
    }
    static int voice(int note) { return zk::noteKeyboard().voiceRecord[note]; }
};

TEST_F(Audition, NotesSoundOnFreeTracksAndLoopedOnesEndWithTheirKey) {
    zk::app().currentInstrument = 1;
    const u8 keys[] = {kScanZ, kScanX, kScanC, 0x2F /* V */};
    for (int i = 0; i < 4; ++i) {
        down(keys[i]);
        EXPECT_EQ(voice(36 + (i < 3 ? 2 * i : 5)), i + 1) << i; // track i, released by its key
        EXPECT_TRUE(kvb::voiceOps.isVoiceActive(i));
    }
    // Every track sounds: the next note takes the track the search starts at.
    down(kScanB);
    EXPECT_EQ(voice(43), 1);
    up(kScanZ);
    EXPECT_EQ(voice(36), 0);
    for (u8 k : {kScanX, kScanC, u8(0x2F), kScanB})
        up(k);
    // A one-shot sample without an envelope is left to end by itself.
    zk::app().currentInstrument = 2;
    down(kScanZ);
    EXPECT_EQ(voice(36), 255);
    up(kScanZ);
    EXPECT_EQ(voice(36), 0);
    // No instrument: nothing sounds.
    zk::app().currentInstrument = 0;
    down(kScanZ);
    EXPECT_EQ(voice(36), 0);
    EXPECT_TRUE(held(36));
    up(kScanZ);
}

} // namespace

namespace {

using namespace apptest;

// While a modal box runs, note keys are the box's characters: none is a
// note, a note held from before still ends, and a modifier let go in the box
// does not stay down for the notes after it.
TEST_F(NoteKeys, UnderAModalBoxNoteKeysReachTheBiosAndHeldOnesEnd) {
    down(kScanZ);
    ASSERT_TRUE(held(36));
    down(0x1D); // Ctrl, let go inside the box
    {
        gui::ModalScope box(zk::app().desktop);
        up(kScanZ);
        EXPECT_FALSE(held(36));
        up(0x1D);
        drainBios();
        for (u8 scan : {kScanX, kScanQ, kScanComma}) {
            down(scan);
            up(scan);
        }
        // Nor does a note that comes another way, as from a MIDI keyboard.
        zk::noteOn(40);
        EXPECT_TRUE(zk::noteKeyboard().heldNotes.none());
        EXPECT_EQ(zk::noteKeyboard().pendingNote, -1);
        EXPECT_EQ(drainBios(), 3);
    }
    down(kScanZ);
    EXPECT_TRUE(held(36));
    up(kScanZ);
    EXPECT_EQ(drainBios(), 0);
}

} // namespace

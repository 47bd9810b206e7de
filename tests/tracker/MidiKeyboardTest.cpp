// Notes from a MIDI keyboard: the bytes as MIDI defines them, and the notes
// taking the note keys' path into the pattern editor.
#include "PatternEditorFixture.h"

#include "tracker/common/AppState.h"
#include "tracker/common/MidiKeyboard.h"

#include <vector>

namespace {

using namespace apptest;

TEST(MidiParser, ReadsNotesAsMidiDefinesThem) {
    struct Case {
        const char* what;
        std::vector<pc::u8> bytes;
        std::vector<std::pair<int, int>> notes; // key, velocity (0: off)
    } cases[] = {
        {"note-on and note-off", {0x90, 60, 100, 0x80, 60, 64}, {{60, 100}, {60, 0}}},
        {"any channel", {0x9F, 61, 1, 0x83, 61, 0}, {{61, 1}, {61, 0}}},
        {"running status, velocity 0 as a note-off",
         {0x90, 60, 90, 64, 80, 60, 0},
         {{60, 90}, {64, 80}, {60, 0}}},
        {"real-time bytes between a message's bytes", {0x90, 0xF8, 62, 0xFE, 70}, {{62, 70}}},
        {"other messages and their data passed over",
         {0xB0, 7, 100, 0xC0, 5, 0xE0, 0, 64, 0x90, 65, 33},
         {{65, 33}}},
        {"running status of a one-byte message", {0xC0, 5, 6, 7}, {}},
        {"a system message ends the running status", {0x90, 60, 90, 0xF1, 3, 62, 70}, {{60, 90}}},
        {"a system exclusive message passed over",
         {0xF0, 0x43, 0x10, 60, 90, 0xF7, 0x90, 67, 50},
         {{67, 50}}},
        {"data without a status", {60, 100, 0x90, 60}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zk::MidiParser parser;
        std::vector<std::pair<int, int>> got;
        for (pc::u8 b : c.bytes) {
            zk::MidiParser::Note n;
            if (parser.feed(b, n)) got.emplace_back(n.key, n.velocity);
        }
        EXPECT_EQ(got, c.notes);
    }
}

TEST(MidiParser, MiddleCIsC4AndVelocitiesBecomeVolumes) {
    EXPECT_EQ(zk::noteOfMidiKey(60), 48);
    EXPECT_EQ(zk::noteOfMidiKey(12), 0);
    EXPECT_EQ(zk::noteOfMidiKey(11), -1);
    EXPECT_EQ(zk::noteOfMidiKey(127), 115);
    EXPECT_EQ(zk::volumeOfVelocity(127), 64);
    EXPECT_EQ(zk::volumeOfVelocity(1), 1);
    EXPECT_EQ(zk::volumeOfVelocity(64), 32);
    EXPECT_EQ(zk::volumeOfVelocity(0), 0);
}

struct MidiEditor : PatternEditorFixture {
    zk::PatternEditor* editor = nullptr;
    void SetUp() override {
        PatternEditorFixture::SetUp();
        makeSong({64});
        editor = openEditing();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->editMode);
    }
    void TearDown() override {
        zk::app().config.midiVelocity = 0;
        PatternEditorFixture::TearDown();
    }
    void play(std::vector<pc::u8> bytes) {
        for (pc::u8 b : bytes)
            zk::midiKeyboardByte(b);
        pump(30 * kMs);
    }
    const kvb::PatternEvent& at(int track, int row) {
        return *zk::cellAt(zk::song(), 0, track, row);
    }
};

TEST_F(MidiEditor, NotesGoIntoThePatternAtTheirOwnPitch) {
    zk::app().currentOctave = 2; // the MIDI note is not shifted by it
    play({0x90, 60, 100});
    play({0x80, 60, 0});
    play({0x90, 72, 100});
    play({72, 0}); // running status
    EXPECT_EQ(at(0, 0).note, 48);
    EXPECT_EQ(at(0, 0).instrument, 1);
    EXPECT_EQ(at(0, 1).note, 60);
    EXPECT_EQ(at(0, 0).leftCommand, 0) << "the velocity stays out without the setting";
    EXPECT_EQ(editor->currentRow(), 2);
    EXPECT_TRUE(zk::noteKeyboard().heldNotes.none()) << "the note-offs released the notes";

    // With the setting, the velocity becomes the volume of the left column.
    zk::app().config.midiVelocity = 1;
    play({0x90, 64, 64});
    play({0x80, 64, 0});
    EXPECT_EQ(at(0, 2).note, 52);
    EXPECT_EQ(at(0, 2).leftCommand, 0xC);
    EXPECT_EQ(at(0, 2).leftParameter, 32);

    // Each press keeps its own velocity, two of one note in a burst too, and
    // a note key gives none whatever the MIDI keyboard played before.
    play({0x90, 64, 127, 64, 0, 64, 32, 64, 0});
    EXPECT_EQ(at(0, 3).leftParameter, 64);
    EXPECT_EQ(at(0, 4).leftParameter, 16);
    zk::app().currentOctave = 4;
    play({0x90, 60, 100, 60, 0});
    key(kScanQ); // C-4, as MIDI note 60 just before
    EXPECT_EQ(at(0, 6).note, 48);
    EXPECT_EQ(at(0, 6).leftCommand, 0);
    EXPECT_EQ(editor->currentRow(), 7);

    // While a box has the keyboard nothing is entered.
    zk::app().globalKeysEnabled = 0;
    play({0x90, 65, 100});
    play({0x80, 65, 0});
    zk::app().globalKeysEnabled = 1;
    EXPECT_EQ(at(0, 7).note, kvb::NOTE_NONE);
}

// The MIDI port delivers a burst of messages in one interrupt: every note-on
// of it is entered in order, even one whose note-off came in the same burst.
TEST_F(MidiEditor, EveryNoteOfOneBurstIsEntered) {
    struct Case {
        const char* what;
        std::vector<pc::u8> bytes;
        std::vector<int> notes; // the rows entered from the cursor's row on
    } cases[] = {
        {"a note-on and its note-off", {0x90, 60, 100, 0x80, 60, 0}, {48}},
        {"two note-ons", {0x90, 60, 100, 62, 100, 0x80, 60, 0, 62, 0}, {48, 50}},
        {"one note twice", {0x90, 60, 100, 60, 0, 60, 90, 60, 0}, {48, 48}},
        {"three notes, each ended", {0x90, 60, 1, 60, 0, 64, 1, 64, 0, 67, 1, 67, 0}, {48, 52, 55}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int first = editor->currentRow();
        play(c.bytes);
        for (std::size_t i = 0; i < c.notes.size(); ++i)
            EXPECT_EQ(at(0, first + int(i)).note, c.notes[i]) << i;
        EXPECT_EQ(editor->currentRow(), first + int(c.notes.size()));
        EXPECT_TRUE(zk::noteKeyboard().heldNotes.none());
        EXPECT_EQ(zk::noteKeyboard().pendingNote, -1);
    }
    // The last note of a burst, still held, repeats as a held key does (edit
    // mode is on), and no more once a note-off comes.
    const int first = editor->currentRow();
    play({0x90, 60, 100, 62, 100});
    EXPECT_EQ(at(0, first).note, 48);
    EXPECT_EQ(at(0, first + 1).note, 50);
    pump(300 * kMs);
    EXPECT_GT(editor->currentRow(), first + 2);
    EXPECT_EQ(at(0, first + 2).note, 50);
    play({0x80, 60, 0});
    const int after = editor->currentRow();
    pump(300 * kMs);
    EXPECT_EQ(editor->currentRow(), after);
    play({0x80, 62, 0});
}

TEST_F(MidiEditor, ChordsFromTheKeyboardGoToSuccessiveTracks) {
    zk::app().config.midiVelocity = 1;
    editor->setEntryMode(zk::EntryMode::Chords);
    play({0x90, 60, 127, 64, 127, 67, 127});
    EXPECT_EQ(at(0, 0).note, 48);
    EXPECT_EQ(at(1, 0).note, 52);
    EXPECT_EQ(at(2, 0).note, 55);
    EXPECT_EQ(at(2, 0).leftParameter, 64);
    play({0x80, 60, 0, 64, 0, 67, 0});
    EXPECT_EQ(editor->currentRow(), 1);
    // The chord's notes are not entered one by one later either.
    editor->setEntryMode(zk::EntryMode::Single);
    pump(30 * kMs);
    EXPECT_EQ(editor->currentRow(), 1);
    EXPECT_EQ(at(0, 1).note, kvb::NOTE_NONE);
}

} // namespace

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

    // While a box has the keyboard nothing is entered.
    zk::app().globalKeysEnabled = 0;
    play({0x90, 65, 100});
    play({0x80, 65, 0});
    zk::app().globalKeysEnabled = 1;
    EXPECT_EQ(at(0, 3).note, kvb::NOTE_NONE);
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
}

} // namespace

#include "tracker/song/WavExport.h"

#include "gui/CheckBox.h"
#include "gui/Desktop.h"
#include "gui/FileSelector.h"
#include "gui/Input.h"
#include "gui/MessageBox.h"
#include "gui/RadioButton.h"
#include "gui/RadioGroup.h"
#include "gui/Window.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"
#include "pc/Dos.h"
#include "pc/DosNames.h"
#include "pc/Platform.h"
#include "pc/WavHeader.h"
#include "sound/Mixer.h"
#include "sound/Player.h"
#include "sound/SongLength.h"
#include "sound/SoundDevice.h"
#include "sound/SoundLibrary.h"
#include "sound/Tempo.h"
#include "sound/formats/FileError.h"
#include "tracker/common/AppState.h"
#include "tracker/common/DosNewFile.h"
#include "tracker/song/ModuleFiles.h"
#include "tracker/song/ModuleWriting.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace zk {

namespace dos = pc::dos;
using kvb::u32;
using kvb::u8;

namespace {

constexpr u32 kFrameBytes = 4;     // 16-bit stereo
constexpr u32 kPieceFrames = 4096; // rendered between progress reports
constexpr u32 kHeaderBytes = u32(pc::kWavHeaderBytes);

// The export's tick handler: the song ends after the ticks it lasts.

void countingTick() {
    if (app().wavExport.limit && app().wavExport.ticks >= app().wavExport.limit) return;
    ++app().wavExport.ticks;
    kvb::playerTick();
}

// One WAV file written under a temporary name and put in place when whole.
class WavFile {
  public:
    explicit WavFile(const std::string& target) : file_(target, folderOf(target)) {
        u8 header[kHeaderBytes] = {};
        ok_ = file_.isOpen() &&
              dos::write(file_.handle(), header, kHeaderBytes) == pc::i32(kHeaderBytes);
    }
    bool ok() const { return ok_; }
    void write(const u8* bytes, u32 count) {
        if (ok_ && dos::write(file_.handle(), bytes, count) != pc::i32(count)) ok_ = false;
        data_ += count;
    }
    // Completes the header and gives the file its name.
    bool finish() {
        pc::WavHeader header = pc::wavHeader(kExportRate, 2, 16, pc::wavRiffBytes(data_), data_);
        ok_ = ok_ && dos::seek(file_.handle(), 0, 0) == 0 &&
              dos::write(file_.handle(), header.data(), kHeaderBytes) == pc::i32(kHeaderBytes);
        if (ok_) return ok_ = file_.commit();
        file_.abandon();
        return false;
    }
    void discard() { file_.abandon(); }

  private:
    static std::string folderOf(const std::string& path) {
        dos::PathParts parts = dos::splitPath(path);
        return parts.drive + parts.directory;
    }
    DosNewFile file_;
    bool ok_ = false;
    u32 data_ = 0;
};

// Everything a render through the mixer takes from the tracker's own
// playback, put back when the render is over.
class PlaybackAside {
  public:
    explicit PlaybackAside(kvb::Module& song) : song_(song) {
        running_ = kvb::isOutputRunning();
        if (running_ && kvb::soundDevice.stopOutput) kvb::soundDevice.stopOutput();
        device_ = kvb::soundDevice;
        voices_ = kvb::voiceOps;
        outputMode_ = kvb::outputMode;
        player_ = kvb::player();
        wasPlaying_ = song.isPlaying;
        for (int c = 0; c < kvb::MAX_TRACKS; ++c)
            enabled_[c] = kvb::isChannelEnabled(c);
        mixer_ = kvb::mixerSaveState();
        tempo_ = kvb::saveTempo();
    }
    ~PlaybackAside() {
        for (int c = 0; c < kvb::MAX_TRACKS; ++c)
            kvb::setChannelEnabled(c, enabled_[c]);
        kvb::mixerRestoreState(mixer_);
        kvb::soundDevice = device_;
        kvb::voiceOps = voices_;
        kvb::outputMode = outputMode_;
        kvb::player() = player_;
        kvb::restoreTempo(tempo_);
        song_.isPlaying = wasPlaying_;
        if (running_ && kvb::soundDevice.startOutput) kvb::soundDevice.startOutput();
    }
    PlaybackAside(const PlaybackAside&) = delete;
    PlaybackAside& operator=(const PlaybackAside&) = delete;

  private:
    kvb::Module& song_;
    bool running_ = false;
    kvb::SoundDevice device_{};
    kvb::VoiceOperations voices_{};
    kvb::u16 outputMode_ = 0;
    kvb::Player player_{};
    u8 wasPlaying_ = 0;
    bool enabled_[kvb::MAX_TRACKS] = {};
    kvb::MixerSavedState* mixer_ = nullptr;
    kvb::TempoSnapshot tempo_{};
};

// Renders the song once, as the command-line renderer does, into `file`;
// `track` >= 0 lets only that track sound.
ExportOutcome renderInto(kvb::Module& song, WavFile& file, const kvb::SongLength& length,
                         kvb::u16 amplification, int track, ExportProgress progress, void* context,
                         double from, double share, const ExportMixing& mixing) {
    kvb::mixerReset();
    kvb::mixerSetInterpolation(mixing.interpolation);
    kvb::mixerSetRamping(mixing.ramp);
    kvb::installMixerOperations();
    // Play must not start the card: its interrupts would tick the player
    // beside the render whenever a file write lets them run.
    kvb::soundDevice.startOutput = nullptr;
    kvb::soundDevice.stopOutput = nullptr;
    kvb::mixerSetAmplification(amplification);
    kvb::mixerSetMixFrequency(kvb::u16(kExportRate));
    kvb::mixerSetOutputFormat(true, true);
    kvb::mixerSetSignedOutput(true);
    kvb::outputMode = kvb::u16(kvb::CAP_STEREO | kvb::CAP_16BIT);

    // From the player's first state and in the order of the command-line
    // renderer, so both give the same samples (effects keep memories that
    // the previous track's render would leave behind).
    kvb::resetPlayer();
    kvb::preparePlay(song);
    // One track alone, as the command-line renderer's --solo plays it.
    for (int c = 0; c < kvb::MAX_TRACKS; ++c)
        kvb::setChannelEnabled(c, track < 0 || c == track);
    app().wavExport = ExportRecord{length.complete ? length.ticks : 0, 0};
    kvb::voiceOps.setTickHandler(countingTick);
    kvb::play(song);

    const pc::u64 totalFrames = length.complete ? pc::u64(length.seconds * kExportRate) + 1
                                                : pc::u64(kExportLongestSeconds) * kExportRate;
    const pc::u64 frameLimit = length.complete ? ~pc::u64(0) : totalFrames;
    std::vector<u8> piece(kPieceFrames * kFrameBytes);
    pc::u64 done = 0;
    ExportOutcome outcome = ExportOutcome::Done;
    while (done < frameLimit) {
        u32 n;
        if (length.complete) {
            // One tick at a time, so the song ends exactly where its last tick does.
            kvb::i32 untilTick = kvb::mixerFramesUntilTick();
            if (untilTick == 0 && app().wavExport.ticks >= length.ticks) break;
            n = untilTick == 0 ? 1 : u32(std::min<kvb::i32>(untilTick, kvb::i32(kPieceFrames)));
        } else {
            n = u32(std::min<pc::u64>(kPieceFrames, frameLimit - done));
        }
        kvb::mixerRender(piece.data(), n * kFrameBytes);
        file.write(piece.data(), n * kFrameBytes);
        if (!file.ok()) {
            outcome = ExportOutcome::Failed;
            break;
        }
        pc::u64 before = done;
        done += n;
        // Reported about ten times a second of music.
        if (progress && before / kPieceFrames != done / kPieceFrames &&
            !progress(context, from + share * std::min(1.0, double(done) / double(totalFrames)))) {
            outcome = ExportOutcome::Cancelled;
            break;
        }
    }
    kvb::stop(song);
    return outcome;
}

} // namespace

std::string trackFileName(const std::string& path, int track) {
    dos::PathParts parts = dos::splitPath(path);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%02d", track + 1);
    parts.name += suffix;
    if (parts.extension.empty()) parts.extension = ".WAV";
    return dos::makePath(parts);
}

ExportOutcome exportWav(kvb::Module& song, const std::string& path, kvb::u16 amplification,
                        bool perTrack, ExportProgress progress, void* context,
                        const ExportMixing& mixing) {
    if (!kvb::mixerAllocate()) {
        kvb::FileError = kvb::kNotEnoughMemory;
        return ExportOutcome::Failed;
    }
    kvb::SongLength length = kvb::measureSongLength(song);
    std::vector<std::string> targets;
    if (!perTrack) targets.push_back(path);
    for (int t = 0; perTrack && t < song.trackCount; ++t)
        targets.push_back(trackFileName(path, t));

    PlaybackAside aside(song);
    // Files are put in place only when every one of them is whole.
    std::vector<std::unique_ptr<WavFile>> files;
    ExportOutcome outcome = ExportOutcome::Done;
    for (std::size_t i = 0; i < targets.size() && outcome == ExportOutcome::Done; ++i) {
        files.push_back(std::make_unique<WavFile>(targets[i]));
        if (!files.back()->ok()) {
            outcome = ExportOutcome::Failed;
            break;
        }
        double share = 1.0 / double(targets.size());
        outcome = renderInto(song, *files.back(), length, amplification, perTrack ? int(i) : -1,
                             progress, context, double(i) * share, share, mixing);
    }
    for (std::size_t i = 0; i < files.size() && outcome == ExportOutcome::Done; ++i)
        if (!files[i]->finish()) outcome = ExportOutcome::Failed;
    if (outcome != ExportOutcome::Done) {
        for (auto& f : files)
            f->discard();
        kvb::FileError = kvb::kCannotWrite;
    }
    return outcome;
}

namespace {

// The modal box that shows how far the export is; Esc cancels.
class ExportProgressBox final : public gui::Window {
  public:
    static constexpr gui::i16 kWidth = 300, kHeight = 44;
    ExportProgressBox() : Window(gui::Rect{}, "Export WAV", gui::Window::kTitleActive) {}
    bool mouseEvent(gui::Point point, const gui::MouseEvent& event, gui::Point origin) override {
        return true;
    }
    void paint(gui::Point origin, gui::Rect clip) override {
        Window::paint(origin, clip);
        paintBar();
    }
    void paintBar() {
        if (!desktop || !desktop->beginDraw(this)) return;
        gfx::DrawContext dc = gui::context(clientOrigin(), 61, 48, gfx::kTextProportional);
        gfx::drawText(dc, gui::Point{8, 2}, gfx::font8x16(), "Rendering... (Esc to cancel)");
        gfx::bevel(dc, gui::Point{8, 22}, gui::Point{kWidth - 9, 37}, true);
        dc.fill = 48;
        gfx::fillRect(dc, gui::Point{9, 23}, gui::Point{kWidth - 10, 36});
        gui::i16 end = gui::i16(9 + (kWidth - 19) * std::clamp(done, 0.0, 1.0));
        dc.fill = 10;
        if (end > 9) gfx::fillRect(dc, gui::Point{9, 23}, gui::Point{gui::i16(end - 1), 36});
        desktop->endDraw();
    }
    double done = 0;
};

bool showProgress(void* context, double done) {
    auto* box = static_cast<ExportProgressBox*>(context);
    if (box) {
        box->done = done;
        box->paintBar();
    }
    // Keys reach the program while it yields: Esc ends the export.
    bool cancelled = false;
    while (gui::input().keyAvailable())
        if (gui::input().readKey() == gui::kKeyEscape) cancelled = true;
    return !cancelled;
}

bool runExport(const std::string& path, bool perTrack) {
    gui::Desktop* desktop = app().desktop;
    ExportProgressBox* box = nullptr;
    if (desktop) {
        box = new ExportProgressBox();
        gui::i16 x = gui::i16((desktop->screen.x2 - ExportProgressBox::kWidth) / 2);
        gui::i16 y = gui::i16((desktop->screen.y2 - ExportProgressBox::kHeight) / 2);
        box->setRect(gui::Window::outerRect(gui::Point{x, y}, ExportProgressBox::kWidth,
                                            ExportProgressBox::kHeight));
        desktop->insert(box);
    }
    // Note keys stay quiet: the mixer belongs to the export meanwhile.
    gui::u8 keys = app().globalKeysEnabled;
    app().globalKeysEnabled = 0;
    const Config& c = app().config;
    ExportOutcome outcome =
        exportWav(song(), path, kvb::u16(c.amplification * 8), perTrack, showProgress, box,
                  ExportMixing{c.exportInterpolation, c.exportRamping != 0});
    app().globalKeysEnabled = keys;
    if (desktop && box) desktop->closeTop();
    if (outcome == ExportOutcome::Failed) {
        gui::messageBox("Error", fileErrorText("Error while saving", path).c_str(), "OK");
        return false;
    }
    return true;
}

class ExportSelector final : public gui::FileSelector {
  public:
    ExportSelector() : FileSelector("Export WAV", app().exportDialog, "*.WAV", 44) {
        // How the export reads between sample values is kept in the
        // configuration for the next export. A place is the control's corner;
        // a radio button stands for interpolation mode `value`.
        enum class Kind : gui::u8 { PerTrack, Ramps, Interpolation };
        struct Control {
            const char* name;
            Kind kind;
            gui::Rect place;
            int value;
        };
        // clang-format off
        const Control controls[] = {
            // name                  kind                 place               value
            {"One file per track",   Kind::PerTrack,      {8, 8, 8, 8},       0},
            {"Volume ramps",         Kind::Ramps,         {200, 8, 200, 8},   0},
            {"Nearest",              Kind::Interpolation, {8, 26, 8, 26},     kvb::MIX_NEAREST},
            {"Linear",               Kind::Interpolation, {100, 26, 100, 26}, kvb::MIX_LINEAR},
            {"Cubic",                Kind::Interpolation, {200, 26, 200, 26}, kvb::MIX_CUBIC},
            {"Sinc (8 taps)",        Kind::Interpolation, {300, 26, 300, 26}, kvb::MIX_SINC},
        };
        // clang-format on
        for (const Control& c : controls) {
            const gui::Point corner{c.place.x1, c.place.y1};
            switch (c.kind) {
            case Kind::PerTrack:
                add(new gui::CheckBox(&perTrack_, corner, c.name));
                break;
            case Kind::Ramps:
                add(new gui::CheckBox(&app().config.exportRamping, corner, c.name));
                break;
            case Kind::Interpolation:
                add(new gui::RadioButton(&interpolation_, c.value, corner, c.name));
                break;
            }
        }
        proposeName(proposedFileName());
    }
    // The buttons go before the group they point to.
    ~ExportSelector() override { children.clear(); }
    bool accept(const std::string& typed) override {
        std::string path = typed;
        if (dos::splitPath(path).extension.empty()) path += ".WAV";
        bool exists = perTrack_ ? dos::exists(trackFileName(path, 0)) : dos::exists(path);
        if (exists && gui::messageBox("Warning", "Overwrite existing file ?", "OK,Cancel", 2) != 1)
            return false;
        // The names are taken before the dialog puts its directory back, in
        // the case they were typed, as the module saves keep them.
        return runExport(songFilePath(path), perTrack_ != 0);
    }

  private:
    gui::u8 perTrack_ = 0;
    gui::RadioGroup interpolation_{&app().config.exportInterpolation};
};

} // namespace

void openExportDialog() {
    gui::FileSelector::run(new ExportSelector());
}

} // namespace zk

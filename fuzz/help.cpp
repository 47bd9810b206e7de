// Fuzz target: the help viewer's reader of a manual, and the lines it gives
// drawn as the viewer draws them.
#include "fuzz/FuzzFiles.h"
#include "gfx/DrawContext.h"
#include "gfx/Font.h"
#include "gfx/Surface.h"
#include "tracker/help/HelpText.h"

#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zkfuzz::ensureMachine();
    const std::string host = zkfuzz::scratchFolder() + "ZK_ENG.TXT";
    if (!zkfuzz::writeFile(host, data, size)) return 0;
    zk::HelpText text;
    zkfuzz::require(text.read(zkfuzz::dosPathOf(host)), "the manual is read");
    std::size_t lines = 0, bytes = 0;
    for (gui::i32 i = 0; i < text.lineCount(); ++i) {
        std::string_view line = text.line(i);
        zkfuzz::require(line.find('\n') == std::string_view::npos &&
                            line.find('\r') == std::string_view::npos,
                        "a line holds no line end");
        bytes += line.size();
        ++lines;
    }
    zkfuzz::require(bytes + lines <= size + 1, "the lines hold no more than the file");
    zkfuzz::require(text.line(text.lineCount()).empty() && text.line(-1).empty(),
                    "beyond the text there are no lines");
    // The first screenful, drawn off screen as the viewer does.
    static std::unique_ptr<gfx::MemorySurface> image = gfx::MemorySurface::create(640, 16 * 8);
    if (!image) return 0;
    gfx::setDrawSurface(image.get());
    gfx::DrawContext dc;
    for (gui::i32 i = 0; i < 8 && i < text.lineCount(); ++i)
        gfx::drawText(dc, gfx::Point{0, gui::i16(i * 16)}, gfx::font8x16(), text.line(i));
    gfx::setDrawSurface(nullptr);
    return 0;
}

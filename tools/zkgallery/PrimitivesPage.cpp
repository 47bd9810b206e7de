// One of each drawing primitive, the three fonts in both styles, the 64
// interface colours and every cursor image. Laid out for 640 x 400, the
// smallest mode.
#include "Pages.h"

#include "gfx/ClipMask.h"
#include "gfx/DrawContext.h"
#include "gfx/Font.h"
#include "gfx/Mouse.h"
#include "gfx/Screen.h"

#include <cstdio>
#include <vector>

namespace {

using gfx::DrawContext;
using gfx::Point;

// Colour numbers are hue * 8 + shade, as in the colour table on this page: 10 is hue 1 shade 2, 48
// is hue 6 shade 0, 61 is hue 7 shade 5 and 63 is hue 7 shade 7.
constexpr gfx::u8 kDesktop = 10;
constexpr gfx::u8 kFace = 61;
constexpr gfx::u8 kBlack = 48;
constexpr gfx::u8 kWhite = 63;

// Draws with a context of its own, so x and y are screen coordinates and an origin set in the
// caller's context does not shift the text.
void label(int x, int y, const char* text, gfx::u8 colour = kBlack) {
    DrawContext dc;
    dc.pen = colour;
    dc.style = gfx::kTextProportional;
    gfx::drawText(dc, {gfx::i16(x), gfx::i16(y)}, gfx::font8x8(), text);
}

void section(int x1, int y1, int x2, int y2, const char* title) {
    DrawContext dc;
    dc.fill = kFace;
    gfx::panel(dc, {gfx::i16(x1), gfx::i16(y1)}, {gfx::i16(x2), gfx::i16(y2)}, false);
    label(x1 + 6, y1 + 4, title);
}

// Shapes are given relative to the origin (10, 40), labels in screen coordinates. The first
// rectangle thus covers (10, 40) to (50, 70), and its label at y = 75 sits just below. Moving the
// section means changing both sets of numbers.
void primitives() {
    section(4, 26, 315, 196, "Primitives");
    DrawContext dc;
    dc.origin = {10, 40};
    // Filled, framed (both forms), lines.
    dc.fill = 28;
    // The lower right corner comes first, so this also shows how fillRect deals with swapped
    // corners.
    gfx::fillRect(dc, {40, 30}, {0, 0});
    label(10, 75, "fill");
    dc.pen = kBlack;
    gfx::frameRect(dc, {50, 0}, {90, 30});
    dc.pen = 36;
    gfx::frameRectPixels(dc, {55, 5}, {85, 25});
    label(58, 75, "frames");
    dc.pen = 4;
    // Nine lines fan out from one point, their far ends 5 pixels apart from x = 100 to 140, which
    // shows steep slopes; the single line after them shows a shallow one.
    for (int i = 0; i <= 8; ++i)
        gfx::line(dc, {100, 30}, {gfx::i16(100 + i * 5), 0});
    dc.pen = 20;
    gfx::line(dc, {100, 30}, {145, 22});
    // Both ends are the same point, the shortest line there can be.
    gfx::line(dc, {146, 0}, {146, 0});
    label(112, 75, "lines");
    // Bevels and panels, on a face of their own so that both shades show.
    dc.fill = 28;
    gfx::bevel(dc, {155, 0}, {190, 30}, false);
    gfx::bevel(dc, {195, 0}, {230, 30}, true);
    label(172, 75, "bevels");
    gfx::panel(dc, {235, 0}, {265, 30}, false);
    gfx::panel(dc, {270, 0}, {298, 30}, true);
    label(248, 75, "panels");
    // Lines by hline/vline and single pixels.
    dc.pen = kWhite;
    for (int i = 0; i < 6; ++i)
        gfx::hlineAt(dc, 0, 60, 85 + i * 3);
    dc.pen = 60;
    for (int i = 0; i < 10; ++i)
        gfx::vlineAt(dc, 70 + i * 3, 82, 100);
    dc.pen = 31;
    // Scatters 40 dots without a random source, so the picture is the same on each run. As 7 and
    // 40 share no factor, each column is used once. For i = 6 the dot is at x = 105 + 2 and y = 82
    // + 9, before the origin is added.
    for (int i = 0; i < 40; ++i)
        gfx::pixelAt(dc, {gfx::i16(105 + (i * 7) % 40), gfx::i16(82 + (i * 11) % 19)});
    label(10, 154, "hline, vline, pixel");
    // A fill through the clip mask: the hole stands for a covering window.
    gfx::ClipMask* mask = gfx::Screen::clipMask();
    gfx::Surface* s = gfx::Screen::surface();
    // The mask takes screen coordinates while the fill is shifted by the origin: the fill covers
    // (170, 120) to (308, 150), so the hole from (190, 125) to (230, 140) lies wholly inside it.
    mask->clearRect({190, 125, 230, 140});
    s->setMaskActive(true);
    dc.fill = 44;
    gfx::fillRect(dc, {160, 80}, {298, 110});
    // The mask belongs to the screen, not to this function. It is switched off and filled again so
    // that the hole does not cut into anything drawn later.
    s->setMaskActive(false);
    mask->setAll();
    label(200, 154, "masked fill");
    // A blit of a small gradient.
    std::vector<gfx::u8> pic(64 * 20);
    // The column picks the hue in bands of 8 pixels and the row picks the shade, so the values run
    // from 0 to 63. At x = 20, y = 10 the pixel is 16 + 4 = 20.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 64; ++x)
            pic[std::size_t(y * 64 + x)] = gfx::u8((x / 8) * 8 + y * 8 / 20);
    gfx::PixelBitmap bitmap(pic.data(), 64, 20);
    s->blit({20, 165}, bitmap);
    label(90, 172, "blit");
    DrawContext text;
    text.pen = kBlack;
    text.style = gfx::kTextProportional;
    gfx::drawTextF(text, {120, 172}, gfx::font8x8(), "%s surface, %d x %d",
                   gfx::Screen::surface()->name(), gfx::Screen::maxX() + 1,
                   gfx::Screen::maxY() + 1);
}

void colours() {
    section(320, 26, 635, 132, "The 64 interface colours (hue x 8 + shade)");
    DrawContext dc;
    // Each swatch is 34 x 10 pixels on a grid of 36 x 11, which leaves narrow gaps. Hue 2 with
    // shade 3 is colour 19 and fills (448, 64) to (481, 73).
    for (int hue = 0; hue < 8; ++hue) {
        char digit[2] = {char('0' + hue), 0};
        label(328, 44 + hue * 11, digit);
        for (int shade = 0; shade < 8; ++shade) {
            dc.fill = gfx::u8(hue * 8 + shade);
            gfx::fillRect(dc, {gfx::i16(340 + shade * 36), gfx::i16(42 + hue * 11)},
                          {gfx::i16(340 + shade * 36 + 33), gfx::i16(42 + hue * 11 + 9)});
        }
    }
}

void characterSet() {
    section(320, 136, 635, 218, "Code page 437, 8x8");
    // Glyph by glyph: code 0 would end a text.
    gfx::Surface* s = gfx::Screen::surface();
    // Eight rows of 32 cover the codes 0 to 255. Row 2, column 1 is code 65, the letter A, drawn
    // at (358, 166).
    for (int row = 0; row < 8; ++row) {
        for (int i = 0; i < 32; ++i)
            s->drawGlyph(350 + i * 8, 150 + row * 8, gfx::font8x8(), gfx::u8(row * 32 + i), kBlack);
    }
}

void fonts() {
    section(4, 200, 315, 330, "Fonts: monospaced, opaque, proportional");
    const gfx::Font* fonts[] = {&gfx::font8x8(), &gfx::font8x14(), &gfx::font8x16()};
    const char* names[] = {"8x8", "8x14", "8x16"};
    int y = 214;
    for (int f = 0; f < 3; ++f) {
        DrawContext dc;
        dc.pen = kBlack;
        dc.fill = kWhite;
        gfx::drawText(dc, {10, gfx::i16(y)}, *fonts[f], names[f]);
        dc.style = gfx::kTextOpaque;
        gfx::drawText(dc, {52, gfx::i16(y)}, *fonts[f], "Mono \x10\x11\xB0\xB1\xB2\xDB");
        dc.style = gfx::kTextProportional;
        dc.pen = 4;
        gfx::drawText(dc, {160, gfx::i16(y)}, *fonts[f], "Proportional Wi");
        // The next line starts 4 pixels below this font, so the samples begin at y = 214, 226 and
        // 244. The loop leaves y at 264, and the three texts after it are placed from there, the
        // last one at 302, inside the panel that ends at 330.
        y += fonts[f]->height + 4;
    }
    DrawContext dc;
    dc.pen = kBlack;
    gfx::drawText(dc, {10, gfx::i16(y + 2)}, gfx::font8x16(),
                  "\xC9\xCD\xCD\xCB\xCD\xCD\xBB \xDA\xC4\xC2\xC4\xBF \x82\x8A\x87\x9B\xE1");
    dc.style = gfx::kTextProportional;
    gfx::drawText(dc, {10, gfx::i16(y + 22)}, gfx::font8x14(),
                  "The quick brown fox jumps over a lazy dog.");
    gfx::drawText(dc, {10, gfx::i16(y + 38)}, gfx::font8x8(),
                  "0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
}

void cursors() {
    section(320, 222, 635, 330, "Cursor images (hot spot marked)");
    gfx::Surface* s = gfx::Screen::surface();
    for (int k = 0; k < gfx::kCursorKinds; ++k) {
        const gfx::CursorImage& img = gfx::cursorImage(gfx::CursorKind(k));
        // Five images to a row, 60 pixels apart, with rows 46 apart: image 7 goes to column 2 of
        // row 1, at (448, 284). The grey field is 34 pixels square, one more than the 32 x 32
        // image on each side.
        int x0 = 328 + (k % 5) * 60, y0 = 238 + (k / 5) * 46;
        DrawContext dc;
        dc.fill = 59; // a mid grey, so that black and white both show
        gfx::fillRect(dc, {gfx::i16(x0), gfx::i16(y0)}, {gfx::i16(x0 + 33), gfx::i16(y0 + 33)});
        for (int r = 0; r < 32; ++r)
            for (int c = 0; c < 32; ++c) {
                // The image is stored row by row, 32 bytes each. A zero byte is transparent and
                // leaves the grey field showing.
                gfx::u8 p = img.pixels[r * 32 + c];
                // Interface black and white (cursor bytes are 0x40 black,
                // 0x80 white): the cursor's own ranges would
                // be wiped wherever the mouse cursor passes over them.
                if (p)
                    s->putPixel({gfx::i16(x0 + 1 + c), gfx::i16(y0 + 1 + r)},
                                p == 0x40 ? kBlack : kWhite);
            }
        // Drawn after the image so that the mark is not painted over; the colour is hue 4, shade
        // 5.
        s->putPixel({gfx::i16(x0 + 1 + img.hotX), gfx::i16(y0 + 1 + img.hotY)}, 4 * 8 + 5);
        char n[4];
        std::snprintf(n, sizeof n, "%d", k);
        label(x0 + 38, y0 + 12, n);
    }
}

// The background and the title bar come first because they are opaque and would cover the
// sections. Everything is drawn straight onto the screen without a desktop or widgets, so the page
// registers no interactive function.
void drawPrimitivesPage() {
    DrawContext dc;
    dc.fill = kDesktop;
    gfx::fillRect(dc, {0, 0}, {gfx::i16(gfx::Screen::maxX()), gfx::i16(gfx::Screen::maxY())});
    dc.fill = 28;
    gfx::panel(dc, {0, 0}, {gfx::i16(gfx::Screen::maxX()), 21}, false);
    dc.pen = kWhite;
    dc.style = gfx::kTextProportional;
    const char* title = "ZK Tracker gallery: primitives";
    gfx::drawText(
        dc,
        {gfx::i16((gfx::Screen::maxX() + 1 - gfx::textWidth(gfx::font8x16(), dc.style, title)) / 2),
         3},
        gfx::font8x16(), title);
    primitives();
    colours();
    characterSet();
    fonts();
    cursors();
    gfx::Screen::surface()->setBorderColour(kDesktop);
}

const gallery::PageRegistrar kPage{
    {"primitives", "primitives, fonts, colours and cursors", &drawPrimitivesPage, nullptr}};

} // namespace

// The wheel over lists and scroll bars.
#include "GuiFixture.h"

#include "gui/ListView.h"
#include "gui/ScrollBar.h"

using namespace guitest;
using gui::i32;

namespace {

struct Wheel : GuiFixture {
    // Turns the wheel by `steps` with the pointer at (x, y) and lets it arrive.
    void turn(int x, int y, int steps) {
        pc.moveMouse(x, y);
        pc.schedule(pc.now() + 3 * kMs, [this, steps] { pc.mouse().hostWheel(steps); });
        pump(20 * kMs);
    }
};

TEST_F(Wheel, TheWheelScrollsListsByLinesAndBarsBySteps) {
    auto* window = new gui::Window(Rect{40, 40, 600, 440}, "Wheel", 0);
    auto* list = new gui::ListView(Rect{10, 10, 209, 169}, 10);
    window->add(list);
    window->add(list->makeScrollBar(Rect{210, 10, 227, 169}));
    list->setCount(50);
    i32 value = 5;
    auto* bar = new gui::ScrollBar(Rect{300, 10, 317, 169}, &value, 0, 20, 4);
    window->add(bar);
    desktop->insert(window);
    const Point listAt = window->clientOrigin() + Point{50, 50};
    const Point barAt = window->clientOrigin() + Point{305, 50};
    struct Case {
        Point at;
        int steps;
        i32 first, value;
    } cases[] = {
        {listAt, 2, 6, 5},                       // three lines a step
        {listAt, -1, 3, 5},  {listAt, -5, 0, 5}, // stops at the top
        {listAt, 30, 40, 5},                     // and at the last page
        {barAt, 2, 40, 7},   {barAt, -10, 40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        turn(c.at.x, c.at.y, c.steps);
        EXPECT_EQ(list->first, c.first);
        EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(list->selected, -1); // the wheel does not select
}

TEST_F(Wheel, TheWheelScrollsTheWindowUnderThePointerWithoutRaisingIt) {
    auto* below = new gui::Window(Rect{40, 40, 400, 300}, "Below", 0);
    auto* list = new gui::ListView(Rect{10, 10, 209, 169}, 10);
    below->add(list);
    list->setCount(50);
    desktop->insert(below);
    auto* above = new gui::Window(Rect{300, 200, 600, 440}, "Above", 0);
    desktop->insert(above);
    turn(below->clientOrigin().x + 40, below->clientOrigin().y + 40, 1);
    EXPECT_EQ(list->first, 3);
    EXPECT_EQ(desktop->top, above);
}

} // namespace

// The gallery's pages. A page draws itself on the started screen; a page
// that wants input of its own may also run its own loop. Pages register
// themselves from their source file:
//
//     static const gallery::PageRegistrar kPage{{"widgets", "buttons, fields, lists", &drawWidgets,
//     nullptr}};
#pragma once

#include <string>
#include <vector>

namespace host {
class Video;
}

namespace gallery {

struct Page {
    const char* name = "";
    const char* description = "";
    // Draws the page on the screen (the mode is already set).
    void (*draw)() = nullptr;
    // Optional: runs the page interactively until the user leaves it (window
    // only); without it the gallery shows the page and reports the input.
    void (*interact)(host::Video& video) = nullptr;
};

void addPage(const Page& page);
const std::vector<Page>& pages();
const Page* findPage(const std::string& name);

struct PageRegistrar {
    explicit PageRegistrar(const Page& page) { addPage(page); }
};

} // namespace gallery

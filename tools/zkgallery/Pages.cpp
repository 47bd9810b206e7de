/*
 * Holds the list of gallery pages, which registrars elsewhere append to and findPage searches by
 * exact name, the first match winning.
 */
#include "Pages.h"

namespace gallery {

namespace {
// A function-local static exists from its first use, so registrars may run in any order during
// static initialisation.
std::vector<Page>& registry() {
    static std::vector<Page> pages;
    return pages;
}
} // namespace

void addPage(const Page& page) {
    registry().push_back(page);
}
const std::vector<Page>& pages() {
    return registry();
}

const Page* findPage(const std::string& name) {
    for (const Page& p : registry())
        if (name == p.name) return &p;
    return nullptr;
}

} // namespace gallery

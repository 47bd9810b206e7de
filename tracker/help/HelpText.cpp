/*
 * Loads a manual in one piece and splits it in place: line ends become zeros, and starts_ records
 * the offset where each line begins. "ab", CR, LF, "cd" gives the starts 0 and 4.
 */
#include "tracker/help/HelpText.h"

#include "pc/Dos.h"

#include <algorithm>
#include <new>

namespace zk {

namespace dos = pc::dos;

bool HelpText::read(const std::string& path) {
    bytes_.clear();
    starts_.clear();
    dos::Handle h = dos::open(path, dos::OpenMode::Read);
    if (h == dos::kInvalidHandle) return false;
    gui::i32 length = std::clamp(dos::fileLength(h), 0, kLargestHelpFile);
    try {
        bytes_.assign(std::size_t(length) + 1, 0);
    } catch (const std::bad_alloc&) {
        // Without room the window opens empty.
        bytes_.clear();
        dos::close(h);
        return true;
    }
    gui::i32 got = length > 0 ? dos::read(h, bytes_.data(), gui::u32(length)) : 0;
    dos::close(h);
    std::size_t size = got > 0 ? std::size_t(got) : 0;
    // A read may bring less than the file's length, or fail; the buffer shrinks to what came plus
    // one zero, which ends the last line.
    bytes_.resize(size + 1);
    bytes_[size] = 0;
    try {
        starts_.push_back(0);
        for (std::size_t i = 0; i < size; ++i) {
            char& c = bytes_[i];
            if (c == '\r') c = 0;
            if (c == '\n') {
                c = 0;
                starts_.push_back(gui::u32(i + 1));
            }
        }
        // A last line without its line feed is a line all the same.
        if (starts_.back() == size) starts_.pop_back();
    } catch (const std::bad_alloc&) {
        bytes_.clear();
        starts_.clear();
    }
    return true;
}

// The view ends at the first zero and points into bytes_, so the next read() makes it invalid.
std::string_view HelpText::line(gui::i32 index) const {
    if (index < 0 || index >= lineCount()) return {};
    return std::string_view(bytes_.data() + starts_[std::size_t(index)]);
}

} // namespace zk

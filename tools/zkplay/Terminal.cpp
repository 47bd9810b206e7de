/*
 * Switches a terminal on standard input to unbuffered, unechoed reading and turns the bytes it
 * delivers into key presses. poll() appends whatever is waiting to pending_ and lets decodeKey()
 * eat from the front until a key comes out, so surplus bytes wait for the next call. raw_ is set
 * only once the settings were really changed, and it gates both poll() and restore().
 */
#include "Terminal.h"

#include <termios.h>
#include <unistd.h>

namespace zkplay {

struct Terminal::Saved {
    termios settings{};
};

Terminal::Terminal() {
    if (!::isatty(STDIN_FILENO)) return;
    saved_ = new Saved;
    if (::tcgetattr(STDIN_FILENO, &saved_->settings) != 0) return;
    termios t = saved_->settings;
    t.c_lflag &= tcflag_t(~(ICANON | ECHO));
    // With both VMIN and VTIME at 0, read() returns at once even when no byte waits, so poll()
    // never blocks.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    raw_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0;
}

Terminal::~Terminal() {
    restore();
    delete saved_;
}

void Terminal::restore() {
    if (raw_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_->settings);
    raw_ = false;
}

KeyPress decodeKey(std::string& b, bool more) {
    KeyPress k;
    if (b.empty()) return k;
    auto take = [&](std::size_t n, Key key) {
        b.erase(0, n);
        k.key = key;
        return k;
    };
    if (b[0] == '\x1b') {
        if (b.size() == 1) return more ? k : take(1, Key::Quit); // Esc alone
        // Only the Esc byte is used up here; the byte after it stays for the next call.
        if (b[1] != '[' && b[1] != 'O') return take(1, Key::Quit);
        if (b.size() < 3) return more ? k : take(b.size(), Key::None);
        switch (b[2]) {
        case 'A':
            return take(3, Key::Up);
        case 'B':
            return take(3, Key::Down);
        case 'C':
            return take(3, Key::Right);
        case 'D':
            return take(3, Key::Left);
        default: {
            // Some other sequence: skip to its final byte.
            std::size_t end = 2;
            // For "\x1b[5~" the scan passes '5' (0x35) and stops at '~' (0x7E), so all four bytes
            // go.
            while (end < b.size() && !(b[end] >= 0x40 && b[end] <= 0x7E))
                ++end;
            return take(std::min(end + 1, b.size()), Key::None);
        }
        }
    }
    char c = b[0];
    if (c == ' ') return take(1, Key::Space);
    if (c == '+' || c == '=') return take(1, Key::Plus);
    if (c == '-' || c == '_') return take(1, Key::Minus);
    if (c == 'q' || c == 'Q') return take(1, Key::Quit);
    if (c >= '0' && c <= '9') {
        k.digit = c - '0';
        b.erase(0, 1);
        k.key = Key::Digit;
        return k;
    }
    return take(1, Key::None);
}

KeyPress Terminal::poll() {
    if (!raw_) return {};
    char buffer[64];
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) pending_.append(buffer, std::size_t(n));
    while (!pending_.empty()) {
        // An escape sequence arrives in one read; what is left is complete.
        KeyPress k = decodeKey(pending_, false);
        if (k.key != Key::None) return k;
    }
    return {};
}

} // namespace zkplay

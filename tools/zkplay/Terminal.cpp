/*
 * Switches standard input to unbuffered keys without echo, decodes the bytes into key presses and
 * handles Ctrl-Z. The SIGTSTP handler only sets a flag; the play loop reads it through
 * suspendAsked() and calls suspendNow(), which does the actual stopping. poll() gathers bytes in
 * pending_, and decodeKey() removes them from the front one key at a time.
 */
#include "Terminal.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace zkplay {

namespace {

volatile std::sig_atomic_t g_suspend = 0;
void onSuspend(int) {
    g_suspend = 1;
}

} // namespace

int terminalColumns() {
    winsize size{};
    // The call can succeed and still report zero columns, which also falls back to 80.
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

bool statusTerminal() {
    if (!::isatty(STDOUT_FILENO)) return false;
    const char* term = std::getenv("TERM");
    // An unset TERM passes; only the exact value "dumb" is refused.
    return !(term && std::strcmp(term, "dumb") == 0);
}

struct Terminal::Saved {
    termios settings{};
};

Terminal::Terminal() {
    if (!::isatty(STDIN_FILENO)) return;
    saved_ = new Saved;
    // On failure raw_ stays false, so poll() reads nothing and restore() leaves the terminal
    // alone.
    if (::tcgetattr(STDIN_FILENO, &saved_->settings) != 0) return;
    termios t = saved_->settings;
    t.c_lflag &= tcflag_t(~(ICANON | ECHO));
    // With both at zero a read returns at once even when no key waits, so poll() never blocks
    // playback.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    raw_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0;
    wasRaw_ = raw_;
    // Ctrl-Z is taken in the play loop, which pauses, gives the terminal
    // back and stops; fg continues right there.
    g_suspend = 0;
    if (raw_) {
        struct sigaction sa {};
        sa.sa_handler = onSuspend;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTSTP, &sa, nullptr);
    }
}

Terminal::~Terminal() {
    restore();
    delete saved_;
}

// Clearing both flags makes a second call, such as the destructor's, do nothing.
void Terminal::restore() {
    if (raw_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_->settings);
    if (wasRaw_) std::signal(SIGTSTP, SIG_DFL);
    raw_ = false;
    wasRaw_ = false;
}

bool Terminal::suspendAsked() const {
    return g_suspend != 0;
}

void Terminal::suspendNow() {
    g_suspend = 0;
    if (!raw_) return;
    termios rawSettings{};
    ::tcgetattr(STDIN_FILENO, &rawSettings);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_->settings);
    // The default action must be back before the raise, or onSuspend would catch the signal and
    // the process would not stop.
    std::signal(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP); // stopped here until fg
    struct sigaction sa {};
    sa.sa_handler = onSuspend;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, nullptr);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &rawSettings);
    pending_.clear();
}

// With `more` false each call on a non-empty buffer removes at least one byte, which is what ends
// the loop in poll().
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
            while (end < b.size() && !(b[end] >= 0x40 && b[end] <= 0x7E))
                ++end;
            // For "\x1b[5~" the scan stops at index 3 and four bytes go; without a final byte the
            // whole buffer is dropped.
            return take(std::min(end + 1, b.size()), Key::None);
        }
        }
    }
    char c = b[0];
    if (c == ' ') return take(1, Key::Space);
    if (c == '+' || c == '=') return take(1, Key::Plus);
    if (c == '-' || c == '_') return take(1, Key::Minus);
    if (c == 'q' || c == 'Q') return take(1, Key::Quit);
    if (c == 'n' || c == 'N') return take(1, Key::Next);
    if (c == 'p' || c == 'P') return take(1, Key::Previous);
    if (c == 'h' || c == 'H' || c == '?') return take(1, Key::Help);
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
    // Bytes that decode to no key are skipped, so "xq" yields Quit in one call; keys after the
    // returned one wait in pending_.
    while (!pending_.empty()) {
        // An escape sequence arrives in one read; what is left is complete.
        KeyPress k = decodeKey(pending_, false);
        if (k.key != Key::None) return k;
    }
    return {};
}

} // namespace zkplay

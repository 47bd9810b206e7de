// The terminal while zkplay plays: keys read one at a time without echo,
// and the settings put back however play ends.
#pragma once

#include <string>

namespace zkplay {

enum class Key {
    None,
    Space,
    Left,
    Right,
    Up,
    Down,
    Plus,
    Minus,
    Digit,
    Next,
    Previous,
    Help,
    Quit
};

struct KeyPress {
    Key key = Key::None;
    int digit = 0; // Key::Digit: 0-9
};

class Terminal {
  public:
    // Raw keys when standard input is a terminal; otherwise nothing changes.
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool interactive() const { return raw_; }
    // The next key waiting, or Key::None.
    KeyPress poll();
    void restore();
    // Ctrl-Z: true once after the program was stopped and continued (fg),
    // the keys raw again; the caller pauses around it with suspendNow().
    bool suspendAsked() const;
    void suspendNow();

  private:
    bool raw_ = false;
    bool wasRaw_ = false;
    std::string pending_;
    struct Saved;
    Saved* saved_ = nullptr;
};

// The columns of the terminal on standard output (80 when it does not say).
int terminalColumns();
// Whether standard output is a terminal that takes the status line's
// carriage returns and erase sequences (not TERM=dumb).
bool statusTerminal();

// Decodes the front of `bytes` (an escape sequence or one character) and
// removes what it used; Key::None when more bytes are needed or none are there.
KeyPress decodeKey(std::string& bytes, bool more);

} // namespace zkplay

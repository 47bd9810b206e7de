// Message boxes answered by the test instead of the user: every box asked is
// recorded, and the answers given in turn (0, as Esc, when none is left).
#pragma once

#include "gui/MessageBox.h"

#include <string>
#include <vector>

namespace guitest {

struct Asked {
    std::string title, text, buttons;
};

inline std::vector<Asked> g_asked;
inline std::vector<int> g_answers;

inline int answer(const char* title, const char* text, const char* buttons) {
    g_asked.push_back({title, text, buttons});
    if (g_answers.empty()) return 0;
    int a = g_answers.front();
    g_answers.erase(g_answers.begin());
    return a;
}

// Installs the answers for the life of the object.
struct MessageBoxAnswers {
    MessageBoxAnswers() {
        g_asked.clear();
        g_answers.clear();
        gui::setMessageBoxAnswer(answer);
    }
    ~MessageBoxAnswers() { gui::setMessageBoxAnswer(nullptr); }
    MessageBoxAnswers(const MessageBoxAnswers&) = delete;
    MessageBoxAnswers& operator=(const MessageBoxAnswers&) = delete;
};

} // namespace guitest

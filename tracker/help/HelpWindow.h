// The help viewer: the manual beside the program, opened at the section of a
// window kind, in English or in French.
#pragma once

#include "gui/WindowBase.h"

#include <string>

namespace zk {

// The values of the help language.
constexpr int kHelpEnglish = 0;
constexpr int kHelpFrench = 33;

// True when the manual file of the current language can be found beside the
// program.
bool helpFileAvailable();
// Opens (or raises) the help window at the section of `context`, a window
// kind; says "Help file not found." when the manual is missing.
void openHelp(int context);
// The window for the main menu and the configuration: opened at the section
// of the window on top (null, after the message, without a manual).
gui::WindowBase* createHelpWindow(gui::Rect rect);

// The language buttons' action: false, after the message, when the manual of
// that language is missing (the language stays as it was).
bool setHelpLanguage(int language);
int helpLanguage();

// The line (counted from 1) of the manual where the section of a window kind
// begins; 1 for kinds without a section.
int helpSectionLine(int context, int language);
// The manual of a language: beside the program file (argument 0).
std::string helpFilePath(int language);
// The open help window's top visible line (from 0), -1 when none is open.
int helpFirstLine();

} // namespace zk

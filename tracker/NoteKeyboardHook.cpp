#include "tracker/NoteKeyboardHook.h"

namespace zk {

// Until the note keyboard exists the keys go only to the BIOS.
void installNoteKeyboardHook() {}
void removeNoteKeyboardHook() {}
bool noteKeyboardHookInstalled() {
    return false;
}

} // namespace zk

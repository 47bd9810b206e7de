// The song's transport as the main window's buttons and the command keys
// drive it; other windows call these rather than the player directly so the
// buttons always show what plays. It presses the buttons of the main window
// (MainPanel.h), whose answers drive the player.
#pragma once

namespace zk {

// Stops every voice.
void silenceTracks();
// Stops the song if it plays, releases pause and play, silences every track.
void stopEverything();
// The Play command: "Rep" off, then play pressed.
void commandPlay();
// The Play pattern command: "Rep" on, then play pressed.
void commandPlayPattern();
// The Play from cursor command: pause pressed, then play pressed.
void commandPlayFromCursor();
// Play pressed with its answer (as after a load from the command line).
void pressPlay();
// The position buttons.
void previousPosition();
void nextPosition();
// After a song replaced the one in memory (a load, New): the generation
// moves on so every window rebinds.
void songReplaced();

} // namespace zk

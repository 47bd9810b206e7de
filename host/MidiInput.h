// The host's MIDI input: the ALSA sequencer, loaded at run time where
// libasound is installed (nothing changes for a machine without it), its
// bytes fed to the virtual PC's MIDI port as a keyboard plays them.
//
// ZK_MIDI chooses the input: "auto" (the default) subscribes to every
// hardware input port there is and to each one that appears later; "none"
// opens nothing; "CLIENT:PORT" (as aconnect names ports, "20:0" or
// "KeyStation:0") subscribes to that one port. Without a sequencer the
// program runs on, silent about it, unless a port was named.
#pragma once

#include "pc/Types.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {

class MidiInput {
  public:
    virtual ~MidiInput() = default;
};

// `deliver` is called on the input's own thread with the bytes of each
// message, running status never used. Null when there is no input to open;
// `error` says why when that is worth saying (a port that was named).
using MidiDeliver = std::function<void(const std::vector<pc::u8>& bytes)>;
std::unique_ptr<MidiInput> openMidiInput(const std::string& setting, MidiDeliver deliver,
                                         std::string* error);

} // namespace host

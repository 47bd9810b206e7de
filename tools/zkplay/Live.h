// Playing in real time through the virtual PC and the host's audio output,
// file after file on one device; on a terminal the keys steer play and a
// status line follows it.
#pragma once

#include "Options.h"
#include "Session.h"
#include "host/AudioOutput.h"
#include "pc/Cards.h"
#include "sound/Module.h"

#include <memory>

namespace zkplay {

// Next and Previous: the n and p keys.
enum class LiveResult { Done, Quit, Failed, Next, Previous };

class CutSink;

class LivePlayer {
  public:
    explicit LivePlayer(const Options& options);
    ~LivePlayer();
    // Cards, audio output and the library's device; false after a message.
    bool open();
    LiveResult play(const Options& options, const std::string& file, kvb::Module& module,
                    const Song& song);
    // False when the recording (ZK_AUDIO=wav:) failed, after a message.
    bool close();

  private:
    const Options& o_;
    std::unique_ptr<host::AudioOutput> audio_;
    std::unique_ptr<CutSink> cut_;
    pc::CardSet cards_;
    bool open_ = false;
};

} // namespace zkplay

// The presenter without a display: the picture lives only in the card's
// memory; screenshots write it as PNG.
#pragma once

#include "host/Video.h"

namespace host {

class HeadlessVideo final : public Video {
  public:
    explicit HeadlessVideo(const VideoDevices& devices) : devices_(devices) {}
    const char* kind() const override { return "headless"; }
    void pump() override {}
    void wait(pc::Time timeout) override;
    void present() override {}
    bool quitRequested() const override { return false; }
    bool screenshot(const std::string& path) override;

  private:
    VideoDevices devices_;
};

} // namespace host

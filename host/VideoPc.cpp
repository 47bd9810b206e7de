/*
 * Builds the display devices on the caller's machine and connects a presenter to them; the
 * destructor takes the callbacks off the machine while the presenter they refer to still exists.
 */
#include "host/VideoPc.h"

namespace host {

VideoPc::VideoPc(pc::Machine& machine, const pc::SvgaCard::Config& card)
    : machine_(machine), card_(machine, card), mouse_(machine), keyboard_(machine),
      bios_(machine, keyboard_) {}

VideoPc::~VideoPc() {
    if (video_) detachVideo(machine_);
}

bool VideoPc::open(const std::string& title, std::string& error) {
    video_ = openVideo({&machine_, &card_, &mouse_, &keyboard_}, title, error);
    if (!video_) return false;
    attachVideo(machine_, *video_);
    return true;
}

} // namespace host

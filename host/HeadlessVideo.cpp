/*
 * Sleeps the calling thread for the timeout, taken as nanoseconds, and makes a screenshot by
 * rendering the card afresh to RGB and writing a PNG.
 */
#include "host/HeadlessVideo.h"

#include "host/Png.h"
#include "host/VideoFrame.h"

#include <chrono>
#include <thread>

namespace host {

void HeadlessVideo::wait(pc::Time timeout) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(timeout));
}

bool HeadlessVideo::screenshot(const std::string& path) {
    std::vector<pc::u8> rgb;
    int w = 0, h = 0;
    renderFrame(*devices_.card, rgb, w, h);
    return writePng(path, w, h, rgb.data());
}

} // namespace host

/*
 * Answers whether a camera can be opened through one replaceable, process-wide check; an empty
 * check means no.
 */
#include "platform/capture/CameraSource.hpp"

namespace zuno::capture {

namespace {
std::function<bool()>& check() {
    static std::function<bool()> f;
    return f;
}
} // namespace

bool isCameraSourceAvailable() { return check() ? check()() : false; }

void setCameraSourceCheck(std::function<bool()> f) { check() = std::move(f); }

} // namespace zuno::capture

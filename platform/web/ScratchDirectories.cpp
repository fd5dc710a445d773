/*
 * Records each directory that make_ returns and deletes them with their contents in the
 * destructor, where the error_code overload reports a failed removal instead of throwing.
 */
#include "platform/web/ScratchDirectories.hpp"

#include <system_error>

#include "platform/foundation/Paths.hpp"

namespace zuno::web {

ScratchDirectories::ScratchDirectories(std::function<std::filesystem::path()> make) : make_(std::move(make)) {
    if (!make_) make_ = [] { return paths::makeTempDirectory(); };
}

ScratchDirectories::~ScratchDirectories() {
    std::error_code ec;
    for (const auto& dir : made_) std::filesystem::remove_all(dir, ec);
}

std::filesystem::path ScratchDirectories::make() {
    auto dir = make_();
    made_.push_back(dir);
    return dir;
}

} // namespace zuno::web

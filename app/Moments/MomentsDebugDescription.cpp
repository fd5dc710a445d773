#include "app/Moments/MomentsDebugDescription.hpp"

#include "app/Moments/MomentPublishError.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "platform/net/ErrorDescription.hpp"

namespace zuno::moments {

namespace {
const char* publishCase(const MomentPublishError& e) {
    switch (e.value.index()) {
    case 0: return "mediaSourceUnavailable";
    case 1: return "mediaUploadFailed";
    case 2: return "mediaUploaderUnavailable";
    default: return "invalidUploadResult";
    }
}
} // namespace

std::string debugDescription(std::exception_ptr error) {
    if (!error) return "nil";
    try {
        std::rethrow_exception(error);
    } catch (const ZunoError& e) {
        return std::string("ZunoError.") + e.what();
    } catch (const MomentPublishError& e) {
        std::string payload;
        if (auto* c = std::get_if<MomentPublishError::MediaSourceUnavailable>(&e.value)) payload = "(" + c->description + ")";
        if (auto* c = std::get_if<MomentPublishError::MediaUploadFailed>(&e.value)) payload = "(" + c->description + ")";
        return std::string("MomentPublishError.") + publishCase(e) + payload;
    } catch (...) {
        return describeError(std::current_exception());
    }
}

} // namespace zuno::moments

#include "app/Moments/MomentsDebugDescription.hpp"

#include <system_error>

#include "app/Moments/MomentPublishError.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "platform/net/NetError.hpp"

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
    } catch (const NetError& e) {
        return std::string("NetError.") + netErrorKindName(e.kind) + "(" + e.what() + ")";
    } catch (const std::system_error& e) {
        return "system_error(" + std::to_string(e.code().value()) + ", " + e.code().message() + ")";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace zuno::moments

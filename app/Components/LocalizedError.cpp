/*
 * Turns an exception into text for display: a fixed Chinese sentence for the app's own two error
 * types, what() for other standard exceptions.
 */
#include "app/Components/LocalizedError.hpp"

#include "core/Messaging/ZunoError.hpp"

namespace zuno {

std::string localizedDescription(const std::exception& error) {
    // The number is the position of the held alternative, counted from 0, so the third kind of
    // error shows 2.
    if (auto* z = dynamic_cast<const ZunoError*>(&error))
        return "未能完成操作。（ZunoError 错误 " + std::to_string(z->value.index()) + "。）";
    if (dynamic_cast<const AuthError*>(&error)) return "未能完成操作。（AuthError 错误。）";
    return error.what();
}

std::string localizedDescription(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return localizedDescription(e);
    } catch (...) {
    }
    // Reached for a null pointer and for anything thrown that is not a std::exception.
    return "未能完成操作。";
}

} // namespace zuno

#pragma once
#include <optional>
#include <string>

#include "app/App/AppBundle.hpp"

namespace zuno {

// The three server addresses of a launch, computed afresh on every call.
struct AppEndpoints {
    AppEndpoints() = delete;

    // "ZUNO_API_BASE_URL" when it parses as an address and is not blank, else the endpoint store.
    static std::string apiEndpoint(const AppBundle& bundle = AppBundle::main());
    // The address "ZUNO_API_BASE_URL" names for this launch, when it names a usable one.
    static std::optional<std::string> environmentBaseURL();
    static std::string authEndpoint(const AppBundle& bundle = AppBundle::main());
    static std::string wssEndpoint(const AppBundle& bundle = AppBundle::main());

    // The derivations from a base address.
    static std::string authEndpoint(const std::string& base);
    static std::string wssEndpoint(const std::string& base);
};

} // namespace zuno

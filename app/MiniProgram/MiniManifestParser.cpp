/*
 * Decodes manifest text into an IOSMiniManifest, stopping at the first problem. The JSON is parsed
 * once, then each field is fetched through helpers that check presence, null and type in that
 * order and throw with the dotted path of the key. The helpers return references into the parsed
 * document, so that document must stay alive until the fields are copied out.
 */
#include "app/MiniProgram/MiniManifestParser.hpp"

#include <nlohmann/json.hpp>

namespace zuno {

namespace {

using Json = nlohmann::json;
using DecodeKind = ManifestDecodingError::Kind;

std::string describe(DecodeKind kind, const std::string& path) {
    switch (kind) {
    case DecodeKind::dataCorrupted: return "manifest is not a JSON object";
    case DecodeKind::keyNotFound: return "manifest key not found: " + path;
    case DecodeKind::valueNotFound: return "manifest key holds null: " + path;
    case DecodeKind::typeMismatch: return "manifest key has the wrong type: " + path;
    }
    // Reached only with a value outside the enumerators; leaving out a default lets the compiler
    // warn about an unhandled kind.
    return "manifest does not decode";
}

// The top level has an empty parent, so its keys get no leading dot: "" and "csp" give "csp",
// "developer" and "domain" give "developer.domain".
std::string joined(const std::string& parent, const std::string& key) {
    return parent.empty() ? key : parent + "." + key;
}

// The member `key` of `object`, present, not null and of the wanted JSON type.
const Json& member(const Json& object, const std::string& parent, const char* key, Json::value_t type) {
    const auto path = joined(parent, key);
    auto it = object.find(key);
    if (it == object.end()) throw ManifestDecodingError(DecodeKind::keyNotFound, path);
    // Null is tested before the type, or it would be reported as a type mismatch.
    if (it->is_null()) throw ManifestDecodingError(DecodeKind::valueNotFound, path);
    // The match is exact and nothing is converted: a version written as the number 2 is refused,
    // not read as "2".
    if (it->type() != type) throw ManifestDecodingError(DecodeKind::typeMismatch, path);
    return *it;
}

std::string text(const Json& object, const std::string& parent, const char* key) {
    return member(object, parent, key, Json::value_t::string).get<std::string>();
}

// The same null and type checks for array elements, which have an index instead of a key and so
// cannot be missing.
void expectType(const Json& value, const std::string& path, Json::value_t type) {
    if (value.is_null()) throw ManifestDecodingError(DecodeKind::valueNotFound, path);
    if (value.type() != type) throw ManifestDecodingError(DecodeKind::typeMismatch, path);
}

} // namespace

// The base class is initialised first, so describe reads codingPath before it is moved into the
// member.
ManifestDecodingError::ManifestDecodingError(DecodeKind kind, std::string codingPath)
    : std::runtime_error(describe(kind, codingPath)), kind(kind), codingPath(std::move(codingPath)) {}

IOSMiniManifest parseMiniManifest(std::string_view json, const URL& manifestURL) {
    // With exceptions turned off, malformed text yields a discarded value, which lets the next
    // line report it as this decoder's own error.
    const auto doc = Json::parse(json.begin(), json.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) throw ManifestDecodingError(DecodeKind::dataCorrupted, "");

    IOSMiniManifest m;
    m.appID = text(doc, "", "app_id");
    m.name = text(doc, "", "name");
    m.version = text(doc, "", "version");
    m.developerDomain = text(member(doc, "", "developer", Json::value_t::object), "developer", "domain");
    m.entry = text(doc, "", "entry");

    const auto& permissions = member(doc, "", "permissions", Json::value_t::array);
    m.permissions.reserve(permissions.size()); // the parsed array, not a count read from input
    for (std::size_t i = 0; i < permissions.size(); ++i) {
        const auto path = "permissions[" + std::to_string(i) + "]";
        const auto& p = permissions[i];
        expectType(p, path, Json::value_t::object);
        auto scope = text(p, path, "scope");
        auto purpose = text(p, path, "purpose");
        m.permissions.push_back({std::move(scope), std::move(purpose)});
    }

    const auto& domains = member(member(doc, "", "network", Json::value_t::object), "network", "allowed_domains",
                                 Json::value_t::array);
    for (std::size_t i = 0; i < domains.size(); ++i) {
        const auto& d = domains[i];
        expectType(d, "network.allowed_domains[" + std::to_string(i) + "]", Json::value_t::string);
        m.allowedDomains.insert(d.get<std::string>());
    }

    m.csp = text(doc, "", "csp");
    m.manifestURL = manifestURL;
    return m;
}

} // namespace zuno

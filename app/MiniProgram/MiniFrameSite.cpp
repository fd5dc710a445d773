#include "app/MiniProgram/MiniFrameSite.hpp"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "app/MiniProgram/MiniBridge.hpp"
#include "app/MiniProgram/MiniSchemeHandler.hpp"
#include "platform/foundation/URL.hpp"

namespace zuno {

namespace {

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
    return text.size() - at >= word.size() &&
           std::equal(word.begin(), word.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

bool isScriptType(std::string_view contentType) {
    return contentType.starts_with("application/javascript") || contentType.starts_with("text/javascript");
}

std::string_view headerValue(const MiniOriginAnswer& answer, std::string_view name) {
    for (const auto& [n, v] : answer.headers)
        if (n == name) return v;
    return {};
}

// A link the page follows in its own frame is put to the host first, which sends the address
// back when its configuration allows it. (A sandboxed page has an opaque origin, so the browser
// fires no navigation events in it; what a script assigns to its location meets the frame's
// policies instead, which keep it on its own site.)
constexpr std::string_view navigationGuard = R"JS((function () {
  window.addEventListener('click', function (e) {
    var link = e.target && e.target.closest ? e.target.closest('a[href], area[href]') : null;
    if (!link || link.hasAttribute('download')) return;
    var target = link.getAttribute('target');
    if (target && target.toLowerCase() !== '_self') return;
    var url = typeof link.href === 'string' ? link.href : new URL(link.href.baseVal, document.baseURI).href;
    var here = window.location.href.split('#')[0];
    if (url.split('#')[0] === here && url.indexOf('#') >= 0) return;
    e.preventDefault();
    window.parent.postMessage({ zunoNavigate: url }, '*');
  }, true);
  var open = window.open;
  window.open = function (url, target) {
    if (typeof target === 'string' && target.toLowerCase() === '_self') {
      window.parent.postMessage({ zunoNavigate: new URL(String(url), document.baseURI).href }, '*');
      return null;
    }
    return open.apply(window, arguments);
  };
  window.addEventListener('message', function (e) {
    if (e.source !== window.parent || !e.data || typeof e.data.zunoNavigate !== 'string') return;
    window.location.assign(e.data.zunoNavigate);
  });
})();
)JS";

} // namespace

std::string miniFrameScriptPath(const MiniOriginSite& site) { return site.prefix + "__zuno_frame.js"; }

std::string miniEntryAddress(const MiniOriginSite& site, std::string_view entry) {
    return site.origin + site.prefix + URL::percentEncodedPath(entry);
}

std::string withFrameScript(std::string_view html, std::string_view scriptPath) {
    std::size_t at = 0;
    // Leading blanks and a doctype stay before it, or the page would lose its standards mode.
    while (at < html.size() && std::isspace(static_cast<unsigned char>(html[at]))) ++at;
    if (startsWithNoCase(html, at, "<!doctype")) {
        const auto end = html.find('>', at);
        at = end == std::string_view::npos ? html.size() : end + 1;
    } else {
        at = 0;
    }
    std::string out(html.substr(0, at));
    out += "<script src=\"";
    out += scriptPath;  // our own prefix of hex digits and a fixed name: nothing to escape
    out += "\"></script>";
    out += html.substr(at);
    return out;
}

const std::string& miniFrameLockScript() {
    // Interface objects are own, configurable properties of the global object.
    static const std::string script =
        ";(function(){var g=globalThis;Object.getOwnPropertyNames(g).forEach(function(n){"
        "if(/^(webkit)?RTC/.test(n)){try{delete g[n]}catch(e){}}})})();";
    return script;
}

std::string withFrameLock(std::string_view script) {
    // A "#!" line must stay the first; the lock starts the next one.
    std::size_t lineStart = 0;
    if (script.starts_with("#!")) {
        const auto end = script.find('\n');
        lineStart = end == std::string_view::npos ? script.size() : end + 1;
    }
    // Blanks and comments may stand before a directive.
    std::size_t at = lineStart;
    for (;;) {
        while (at < script.size() && std::isspace(static_cast<unsigned char>(script[at]))) ++at;
        if (script.substr(at).starts_with("//")) {
            at = std::min(script.find('\n', at), script.size());
        } else if (script.substr(at).starts_with("/*")) {
            const auto end = script.find("*/", at + 2);
            at = end == std::string_view::npos ? script.size() : end + 2;
        } else {
            break;
        }
    }
    std::size_t insert = lineStart;
    for (std::string_view directive : {"'use strict'", "\"use strict\""}) {
        if (!script.substr(at).starts_with(directive)) continue;
        // After the directive and its ";" if it has one on the same line; else the lock's own ";" ends it.
        insert = at + directive.size();
        auto next = insert;
        while (next < script.size() && (script[next] == ' ' || script[next] == '\t')) ++next;
        if (next < script.size() && script[next] == ';') insert = next + 1;
    }
    std::string out(script.substr(0, insert));
    if (!out.empty() && insert == lineStart && out.back() != '\n') out += '\n';
    out += miniFrameLockScript();
    out += script.substr(insert);
    return out;
}

std::string miniFrameScript(const MiniOriginSite& site) {
    std::string script = miniFrameLockScript() + "\n";
    if (!site.applicationName.empty()) {
        // The page's own reading of the user agent carries the app's name, as the platform adds it.
        script += "(function(){try{var ua=navigator.userAgent+' '+" + nlohmann::json(site.applicationName).dump() +
                  ";Object.defineProperty(navigator,'userAgent',{get:function(){return ua}})}catch(e){}})();\n";
    }
    script += navigationGuard;
    if (site.bridge) script += MiniBridge::bridgeInjectionScript();
    return script;
}

MiniOriginAnswer miniFrameAnswer(const MiniSchemeHandler& files, const IOSMiniManifest& manifest, const MiniOriginSite& site,
                                 std::string_view target) {
    const auto path = target.substr(0, std::min(target.find('?'), target.find('#')));
    if (site.prefix.size() >= 2 && path == miniFrameScriptPath(site)) {
        MiniOriginAnswer answer{200, miniOriginHeaders(manifest, site), {}};
        answer.headers.emplace_back("Content-Type", "application/javascript; charset=utf-8");
        answer.body = bytesOf(miniFrameScript(site));
        return answer;
    }
    auto answer = miniOriginAnswer(files, manifest, site, target);
    if (answer.status != 200) return answer;
    const auto type = headerValue(answer, "Content-Type");
    const std::string_view text(reinterpret_cast<const char*>(answer.body.data()), answer.body.size());
    if (type.starts_with("text/html")) answer.body = bytesOf(withFrameScript(text, miniFrameScriptPath(site)));
    else if (isScriptType(type)) answer.body = bytesOf(withFrameLock(text));
    return answer;
}

} // namespace zuno

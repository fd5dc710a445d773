/*
 * Checks that a handler bound to one package root turns a request path into file bytes and a MIME
 * type, and refuses paths that lead outside that root. The tests build a fresh Package on disk,
 * hand its root to a MiniSchemeHandler and compare the answers with tables of cases. Plain paths
 * go through resolveFile, which gives an empty optional on refusal; percent-encoded ones go
 * through start, which answers with either a file or a failure.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <variant>

#include "app/MiniProgram/MiniSchemeHandler.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno {
namespace {

namespace fs = std::filesystem;

// An output stream does not create missing folders, so the parent is made first. The temporary
// stream closes at the end of its statement, which puts the text on disk before a test reads it.
void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A package root "pkg" with a sibling "pkg2" and a secret beside both: the names a confined
// resolver must never reach.
struct Package {
    // Declared before root because members are initialised in declaration order and root is built
    // from it.
    fs::path base = paths::makeTempDirectory();
    fs::path root = base / "pkg";
    Package() {
        writeFile(root / "index.html", "<p>hi</p>");
        writeFile(root / "pages" / "a.js", "let a;");
        writeFile(root / "LOGO.PNG", "png");
        writeFile(root / "README", "plain");
        writeFile(root / "data.bin", "bin");
        // The space and the percent sign can be requested through start only in encoded form, as
        // %20 and %25.
        writeFile(root / "odd name%.css", "p{}");
        writeFile(base / "pkg2" / "index.html", "sibling");
        writeFile(base / "secret.txt", "secret");
        // By their text these three link paths all lie below the root. Only following the links
        // shows that the first two end outside it and the third inside.
        fs::create_symlink(base / "secret.txt", root / "link-out.txt");
        fs::create_symlink(base / "pkg2", root / "dir-out");
        fs::create_symlink(root / "index.html", root / "link-in.html");
    }
};

TEST(MiniSchemeHandler, ResolvesOnlyReadableFilesInsideTheRoot) {
    Package p;
    MiniSchemeHandler handler(p.root);
    struct Case {
        const char* path;
        const char* body; // nullptr: refused
    };
    // A path is judged by where it ends, not by whether it holds dots. "/../pkg/index.html" below
    // base/pkg becomes base/pkg/../pkg/index.html, which is base/pkg/index.html and is served.
    // "/../pkg2/index.html" becomes base/pkg2/index.html, which a bare text comparison with
    // base/pkg would wrongly accept.
    const Case cases[] = {
        {"/index.html", "<p>hi</p>"},
        {"index.html", "<p>hi</p>"},
        {"/pages/a.js", "let a;"},
        {"/pages/../index.html", "<p>hi</p>"},     // dots that stay inside
        {"/../pkg/index.html", "<p>hi</p>"},       // leaves and comes back: still inside
        {"/./pages/./a.js", "let a;"},
        {"/link-in.html", "<p>hi</p>"},            // a link that stays inside
        {"/../secret.txt", nullptr},
        {"/pages/../../secret.txt", nullptr},
        {"/../pkg2/index.html", nullptr},          // sibling whose name starts like the root
        {"/link-out.txt", nullptr},                // a link pointing out
        {"/dir-out/index.html", nullptr},
        {"/", nullptr},                            // the root itself
        {"", nullptr},
        {"/pages", nullptr},                       // a directory
        {"/pages/", nullptr},
        {"/missing.html", nullptr},
        {"//index.html", "<p>hi</p>"},             // the rest is appended below the root, never absolute
        {"//etc/passwd", nullptr},
        {"/..", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto file = handler.resolveFile(c.path);
        // Has to be an ASSERT: the body check below dereferences the optional, which must not
        // happen when it is empty.
        ASSERT_EQ(file.has_value(), c.body != nullptr);
        if (c.body) {
            EXPECT_EQ(std::string(file->data.begin(), file->data.end()), c.body);
        }
    }
}

TEST(MiniSchemeHandler, ARootGivenWithDotsOrATrailingSlashConfinesTheSame) {
    Package p;
    // The three spellings name the same folder: one ends in a slash, one goes into pages and back,
    // one has a dot in the middle. If the root were compared as written, inside files could be
    // refused or outside ones let through.
    for (const fs::path& root : {p.root / "", p.root / "pages" / "..", p.base / "." / "pkg"}) {
        SCOPED_TRACE(root.string());
        MiniSchemeHandler handler(root);
        EXPECT_TRUE(handler.resolveFile("/index.html"));
        EXPECT_FALSE(handler.resolveFile("/../pkg2/index.html"));
        EXPECT_FALSE(handler.resolveFile("/../secret.txt"));
    }
}

TEST(MiniSchemeHandler, MimeTypeFollowsTheLowerCasedExtension) {
    // Only the last extension counts, so "a.html.txt" is judged by .txt and gets the fallback
    // type. ".html" is a name with a leading dot and no extension, as std::filesystem also sees
    // it.
    const std::pair<const char*, const char*> cases[] = {
        {"a.html", "text/html"}, {"a.HTM", "text/html"}, {"a.css", "text/css"},
        {"a.js", "application/javascript"}, {"a.mjs", "application/javascript"}, {"a.json", "application/json"},
        {"LOGO.PNG", "image/png"}, {"a.jpg", "image/jpeg"}, {"a.JPEG", "image/jpeg"}, {"a.gif", "image/gif"},
        {"a.svg", "image/svg+xml"}, {"a.woff2", "font/woff2"}, {"a.woff", "font/woff"}, {"a.webp", "image/webp"},
        {"README", "application/octet-stream"}, {"a.bin", "application/octet-stream"},
        {"a.html.txt", "application/octet-stream"}, {".html", "application/octet-stream"},
    };
    for (const auto& [name, mime] : cases) EXPECT_EQ(MiniSchemeHandler::mimeType(name), mime) << name;

    Package p;
    MiniSchemeHandler handler(p.root);
    // Package writes both files, so the optionals are filled and can be dereferenced directly.
    EXPECT_EQ(handler.resolveFile("/LOGO.PNG")->mimeType, "image/png");
    EXPECT_EQ(handler.resolveFile("/README")->mimeType, "application/octet-stream");
}

TEST(MiniSchemeHandler, ARequestDecodesItsPathAndNamesItWhenRefused) {
    Package p;
    MiniSchemeHandler handler(p.root);
    struct Case {
        const char* encoded;
        const char* body;    // nullptr: refused
        const char* named;   // the path the refusal names
    };
    // Decoding comes before the confinement check, so "%2e%2e" is treated as ".." and "%2F" as a
    // separator. A refusal names the decoded path, except where decoding itself is turned down: a
    // NUL, digits that are not hexadecimal ("%zz") or a cut-off escape ("%2") leave the path named
    // as it was sent.
    const Case cases[] = {
        {"/index.html", "<p>hi</p>", nullptr},
        {"/odd%20name%25.css", "p{}", nullptr},
        {"/pages%2Fa.js", "let a;", nullptr},
        {"/%2e%2e/secret.txt", nullptr, "/../secret.txt"},
        {"/%2E%2E%2Fpkg2%2Findex.html", nullptr, "/../pkg2/index.html"},
        {"/pages/%2e%2e/%2e%2e/secret.txt", nullptr, "/pages/../../secret.txt"},
        {"/nothing.html", nullptr, "/nothing.html"},
        {"/index.html%00.png", nullptr, "/index.html%00.png"}, // a NUL never reaches the file system
        {"/bad%zz", nullptr, "/bad%zz"},
        {"/cut%2", nullptr, "/cut%2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        const auto answer = handler.start(c.encoded);
        if (c.body) {
            // get_if gives null when the answer holds the other alternative, so a wrong outcome
            // fails the assertion instead of throwing.
            const auto* file = std::get_if<MiniSchemeResolvedFile>(&answer);
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(std::string(file->data.begin(), file->data.end()), c.body);
        } else {
            const auto* failure = std::get_if<MiniSchemeFailure>(&answer);
            ASSERT_NE(failure, nullptr);
            EXPECT_EQ(failure->code, 404);
            // Each refused row needs a named path, because appending a null pointer to a string is
            // undefined.
            EXPECT_EQ(failure->message, std::string("File not found: ") + c.named);
        }
    }
}

} // namespace
} // namespace zuno

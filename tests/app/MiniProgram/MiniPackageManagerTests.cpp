/*
 * Drives mini-program packages from download to launch against a loopback server that the tests
 * fill themselves. PackageWorld makes a random signing key, serves ZIPs beside their signatures
 * and hands out managers that trust that key. The package tests load through such a manager and
 * look at the result or error, the files on disk and the number of requests the server saw. The
 * launcher tests go one step further and check what a launch writes into a MiniProgramStore. Where
 * cases in a table share an id and version, they rely on refusals leaving no cache entry, or clear
 * the root themselves.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>

#include "app/MiniProgram/MiniPackageManager.hpp"
#include "app/MiniProgram/MiniProgramLauncher.hpp"
#include "app/MiniProgram/MiniManifestParser.hpp"
#include "app/MiniProgram/MiniProgramModels.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/crypto/SecureRandom.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/net/NetError.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/mini/DevMiniPackages.hpp"
#include "tests/support/mini/ZipFixture.hpp"

namespace zuno {
namespace {

namespace fs = std::filesystem;
using test::FakeReply;
using test::makeZip;
using test::ZipFixtureEntry;

// Maps each file's path relative to root, with forward slashes, to its bytes, so one comparison
// covers names and contents. A missing root gives an empty map, because the iterator's constructor
// would throw and the cache root need not exist before a first load. Folders leave no trace here:
// an empty result means no files, not no directories.
std::map<std::string, std::string> filesBelow(const fs::path& root) {
    std::map<std::string, std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // symlink_status looks at the link itself, so a link to a folder is listed as an entry
        // instead of being skipped as a directory.
        if (fs::is_directory(e.symlink_status())) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[fs::relative(e.path(), root).generic_string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// The entries sit below notes/ while sampleFiles has no such prefix: the tests expect unpacking to
// drop the one top folder, so notes/js/app.js becomes js/app.js. The last entry is marked stored,
// unlike the other two.
Bytes samplePackage() {
    return makeZip({test::entry("notes/manifest.json", bytesOf("{}")),
                    test::entry("notes/index.html", bytesOf("<p>notes</p>")),
                    test::entry("notes/js/app.js", bytesOf("run()")).stored()});
}

// The tree expected after unpacking; it must change together with samplePackage().
const std::map<std::string, std::string> sampleFiles = {
    {"manifest.json", "{}"}, {"index.html", "<p>notes</p>"}, {"js/app.js", "run()"}};

// A publisher's package server on loopback: each path answers what the test put there.
struct PackageWorld {
    test::FakeServer server;
    Bytes seed = crypto::randomBytes(32);
    std::string key = crypto::base64Encode(test::ed25519PublicKey(seed));
    fs::path root = paths::makeTempDirectory() / "MiniPrograms";
    // The handler holds its own shared references to the map and the mutex. server is declared
    // first and so destroyed last, and the handler must not depend on members that are gone by
    // then.
    std::shared_ptr<std::map<std::string, FakeReply>> replies = std::make_shared<std::map<std::string, FakeReply>>();
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();

    PackageWorld() {
        // A path without an entry answers 404, which is how a package put up without a .sig gets
        // its missing signature.
        server.handleHttp("/p/", [replies = replies, mutex = mutex](const test::FakeHttpRequest& r) {
            std::lock_guard lock(*mutex);
            auto it = replies->find(r.target);
            return it == replies->end() ? FakeReply::http(404) : it->second;
        });
    }
    // The body runs ahead of the members' own destruction, so serving ends while they all still
    // exist.
    ~PackageWorld() { server.stop(); }

    std::string signature(ByteView data) const { return crypto::base64Encode(test::ed25519Sign(seed, data)); }
    // Serves `zip` under `name` with `sig` beside it.
    void publish(const std::string& name, const Bytes& zip, const std::string& sig) {
        // Both replies change under one lock, so no request is answered between the two writes.
        std::lock_guard lock(*mutex);
        (*replies)["/p/" + name] = FakeReply::http(200, zip);
        (*replies)["/p/" + name + ".sig"] = FakeReply::http(200, bytesOf(sig));
    }
    // Signs correctly, so a package published this way passes the signature check and a refusal
    // has to come from a later step.
    void publish(const std::string& name, const Bytes& zip) { publish(name, zip, signature(zip)); }
    // Takes the whole path, /p/ included, where publish() takes the bare name, and puts no
    // signature beside it.
    void answer(const std::string& path, FakeReply reply) {
        std::lock_guard lock(*mutex);
        (*replies)[path] = std::move(reply);
    }
    // The base address brings its own trailing slash, hence p/ and not /p/. The parse result is
    // dereferenced unchecked, so name must give a valid URL.
    URL url(const std::string& name) const { return *URL::parse(server.baseURL() + "p/" + name); }

    MiniPackageManager manager(MiniPackageOptions options = {}) const {
        // Replaces whatever keys the caller put in options; a test that wants other keys has to
        // construct its manager directly.
        options.trustedKeys = {key};
        return MiniPackageManager(root, options);
    }
    // The signature address is the package's plus .sig, matching publish(). Errors from the task
    // come out of this call, which the refusal tests catch.
    MiniPackage load(MiniPackageManager& m, const std::string& id, const std::string& version, const std::string& name) {
        return test::runTask(m.loadPackage(id, version, url(name), url(name + ".sig")));
    }
};

TEST(MiniPackageManager, AVerifiedPackageIsUnpackedIntoItsVersionDirectoryAndServedFromCacheAfter) {
    PackageWorld w;
    w.publish("notes.zqk", samplePackage());
    auto m = w.manager();
    EXPECT_FALSE(m.isCached("mini.notes", "1.0.0"));
    const auto package = w.load(m, "mini.notes", "1.0.0", "notes.zqk");
    EXPECT_EQ(package.directory, w.root / "mini.notes" / "1.0.0");
    EXPECT_EQ(package.publisherKey, w.key);
    EXPECT_EQ(filesBelow(package.directory), sampleFiles);
    EXPECT_TRUE(m.isCached("mini.notes", "1.0.0"));
    EXPECT_EQ(m.cached("mini.notes", "1.0.0"), package);
    // Only the version directory and its publisher record: no package file is left behind.
    EXPECT_EQ(filesBelow(w.root).size(), sampleFiles.size() + 1);

    // A cached load asks nothing of the network, even when the address no longer answers.
    const auto requests = w.server.receivedHttp().size();
    // A .invalid host can't resolve, so a load that went to the network would throw here. The
    // count was taken after the first load, so an equal count shows that the second was answered
    // from disk.
    auto again = test::runTask(m.loadPackage("mini.notes", "1.0.0", *URL::parse("https://unreachable.invalid/x.zqk"),
                                             *URL::parse("https://unreachable.invalid/x.zqk.sig")));
    EXPECT_EQ(again, package);
    EXPECT_EQ(w.server.receivedHttp().size(), requests);
}

// Runs a table of packages that must each fail. The cases share one manager and mostly id a with
// version 1, so an entry left by one would let the next load from the cache and reach ADD_FAILURE.
TEST(MiniPackageManager, RefusedPackagesLeaveNothingCached) {
    PackageWorld w;
    const auto good = samplePackage();
    const auto otherSeed = crypto::randomBytes(32);
    const auto byOther = crypto::base64Encode(test::ed25519Sign(otherSeed, good));
    auto changed = good;
    // One flipped bit keeps the length, so the size can't give the change away.
    changed[40] ^= 1;
    const auto goodSig = w.signature(good);

    // Signed with the trusted key but over other bytes; the next one covers the right bytes under
    // another key. Either mismatch alone must be enough for a refusal.
    w.publish("bad-signature.zqk", good, w.signature(changed));
    w.publish("wrong-key.zqk", good, byOther);
    w.publish("sig-with-newline.zqk", good, goodSig + "\n");
    // A 64-byte signature takes 88 Base64 characters, so this text has the right length and is
    // wrong only in its alphabet.
    w.publish("sig-not-base64.zqk", good, std::string(88, '*'));
    w.publish("tampered.zqk", changed, goodSig);
    // Only the package is put up, so its .sig path falls through to the handler's 404. The empty
    // signature differs: its download succeeds with 200, and the refusal comes from verification.
    w.answer("/p/no-signature.zqk", FakeReply::http(200, good));
    w.answer("/p/empty-signature.zqk", FakeReply::http(200, good));
    w.answer("/p/empty-signature.zqk.sig", FakeReply::http(200));
    // A 304 carries no body.
    for (int status : {404, 304, 206, 500})
        w.answer("/p/status-" + std::to_string(status) + ".zqk", FakeReply::http(status, status == 304 ? Bytes{} : good));
    // From here on the packages are correctly signed, so unpacking has to refuse them by itself.
    // The name ../evil points outside the folder being unpacked into.
    w.publish("dotdot.zqk", makeZip({test::entry("a/index.html", bytesOf("x")), test::entry("../evil", bytesOf("x"))}));
    w.publish("absolute.zqk", makeZip({test::entry("/tmp/evil", bytesOf("x"))}));
    // Mode 0120777 marks a symbolic link in Unix terms, and the entry's content is the link's
    // target.
    w.publish("link.zqk", makeZip({test::entry("a/index.html", bytesOf("x")),
                                   test::entry("a/l", bytesOf("/etc")).stored().withMode(0120777)}));
    // Unpacks to 5000 bytes, past the 4096 set in unpackLimits below.
    w.publish("bomb.zqk", makeZip({test::entry("a/zeros", Bytes(5000, 0))}));
    // index.html is sound and comes before b.js with its false checksum. Even with a good entry in
    // the archive, no file may remain.
    w.publish("crc.zqk", makeZip({test::entry("a/index.html", bytesOf("fine")),
                                  test::entry("a/b.js", bytesOf("b()")).withCrc(7)}));
    w.publish("not-zip.zqk", bytesOf("just text"));

    using Code = MiniBridgeErrorCode;
    struct Case {
        const char* what;
        std::string id, version, name;
        Code code;
        // A fragment is enough, since the loop searches for it inside the error text. A leading
        // "Invalid" also marks the cases that must fail before any request is made.
        std::string message;
    };
    // The id and version cases name dotdot.zqk, which would fail with another message if it were
    // unpacked, so "Invalid" shows that the names were checked first. The status cases have no
    // .sig on the server either, yet the error must speak of the package: its status is reported
    // ahead of the signature's.
    const std::vector<Case> cases = {
        {"bad signature", "a", "1", "bad-signature.zqk", Code::permissionDenied, "Package signature is not from a trusted publisher"},
        {"wrong key", "a", "1", "wrong-key.zqk", Code::permissionDenied, "not from a trusted publisher"},
        {"signature with a line break", "a", "1", "sig-with-newline.zqk", Code::permissionDenied, "trusted publisher"},
        {"signature not Base64", "a", "1", "sig-not-base64.zqk", Code::permissionDenied, "trusted publisher"},
        {"package changed after signing", "a", "1", "tampered.zqk", Code::permissionDenied, "trusted publisher"},
        {"missing signature", "a", "1", "no-signature.zqk", Code::networkError, "Failed to download package signature: HTTP 404"},
        {"empty signature", "a", "1", "empty-signature.zqk", Code::permissionDenied, "trusted publisher"},
        {"404", "a", "1", "status-404.zqk", Code::networkError, "Failed to download package: HTTP 404"},
        {"304", "a", "1", "status-304.zqk", Code::networkError, "Failed to download package: HTTP 304"},
        {"206", "a", "1", "status-206.zqk", Code::networkError, "Failed to download package: HTTP 206"},
        {"500", "a", "1", "status-500.zqk", Code::networkError, "Failed to download package: HTTP 500"},
        {"entry with ..", "a", "1", "dotdot.zqk", Code::invalidArg, "Unsafe ZIP entry name: ../evil"},
        {"absolute entry", "a", "1", "absolute.zqk", Code::invalidArg, "Unsafe ZIP entry name: /tmp/evil"},
        {"link entry", "a", "1", "link.zqk", Code::invalidArg, "link"},
        {"bomb", "a", "1", "bomb.zqk", Code::invalidArg, "too large when unpacked"},
        {"CRC mismatch", "a", "1", "crc.zqk", Code::invalidArg, "CRC-32 mismatch in a/b.js"},
        {"not a ZIP", "a", "1", "not-zip.zqk", Code::invalidArg, "EOCD not found"},
        {"../x app id", "../x", "1", "dotdot.zqk", Code::invalidArg, "Invalid mini-program id or version"},
        {".. version", "a", "..", "dotdot.zqk", Code::invalidArg, "Invalid mini-program id or version"},
        {"version with a separator", "a", "1/2", "dotdot.zqk", Code::invalidArg, "Invalid"},
        {"hidden app id", ".a", "1", "dotdot.zqk", Code::invalidArg, "Invalid"},
        {"empty version", "a", "", "dotdot.zqk", Code::invalidArg, "Invalid"},
        {"absolute app id", "/etc", "1", "dotdot.zqk", Code::invalidArg, "Invalid"},
    };
    MiniPackageOptions options;
    options.unpackLimits = {.maxEntries = 100, .maxTotalBytes = 4096};
    auto m = w.manager(options);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = w.server.receivedHttp().size();
        try {
            w.load(m, c.id, c.version, c.name);
            ADD_FAILURE() << "loaded";
        } catch (const MiniBridgeError& e) {
            EXPECT_EQ(e.code, c.code);
            // Only download failures are marked as worth another try; a bad signature, name or
            // archive stays bad.
            EXPECT_EQ(e.retryable, c.code == Code::networkError);
            EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
        }
        // This sits outside the try block, so isCached must answer false even for ids such as ../x
        // and not throw.
        EXPECT_FALSE(m.isCached(c.id, c.version));
        EXPECT_EQ(filesBelow(w.root), (std::map<std::string, std::string>{})) << "left in the cache";
        if (c.message.starts_with("Invalid")) {
            EXPECT_EQ(w.server.receivedHttp().size(), before) << "fetched";
        }
    }
}

// The signature address is the same loopback one throughout; what varies is the package address
// and the option.
TEST(MiniPackageManager, OnlyHttpsOrLoopbackHttpWhenAllowedIsFetched) {
    PackageWorld w;
    w.publish("notes.zqk", samplePackage());
    struct Case {
        std::string package;
        bool allowLoopbackHttp;
        bool refused;
    };
    const std::string local = w.server.baseURL() + "p/notes.zqk";
    const Case cases[] = {
        {local, true, false},
        {local, false, true},
        {"http://example.com/p/notes.zqk", true, true},
        {"http://127.0.0.1.example.com/p/notes.zqk", true, true},
        {"ftp://127.0.0.1/p/notes.zqk", true, true},
        {"file:///etc/passwd", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package + (c.allowLoopbackHttp ? " allowed" : " not allowed"));
        MiniPackageOptions options;
        options.allowLoopbackHttp = c.allowLoopbackHttp;
        // A name that only starts like a loopback literal is no address at all: nothing to load.
        const auto address = URL::parse(c.package);
        if (!address) {
            // Without a URL there is nothing to pass to loadPackage, which counts as refused.
            EXPECT_TRUE(c.refused);
            continue;
        }
        auto m = w.manager(options);
        const auto before = w.server.receivedHttp().size();
        try {
            const auto p = test::runTask(m.loadPackage("mini.notes", "1", *address, w.url("notes.zqk.sig")));
            EXPECT_FALSE(c.refused);
            // The next case uses the same id and version, so an entry left behind could answer it
            // without a download.
            fs::remove_all(w.root);
        } catch (const MiniBridgeError& e) {
            EXPECT_TRUE(c.refused) << e.message;
            EXPECT_EQ(e.message, "Package addresses must use HTTPS");
            // The count must hold even for the row with the server's own address, so the check
            // comes before any connection for the package or its signature.
            EXPECT_EQ(w.server.receivedHttp().size(), before);
        }
    }
}

TEST(MiniPackageManager, APackageAboveTheSizeCapIsNotReadWhole) {
    PackageWorld w;
    w.publish("notes.zqk", samplePackage());
    MiniPackageOptions options;
    // The sample is surely larger: the central directory records of its three entries alone take
    // at least 138 bytes.
    options.maxPackageBytes = 64;
    auto m = w.manager(options);
    // Going over the cap surfaces as a NetError, where a bad HTTP status surfaces as a
    // MiniBridgeError.
    EXPECT_THROW(w.load(m, "mini.notes", "1", "notes.zqk"), NetError);
    EXPECT_TRUE(filesBelow(w.root).empty());
}

TEST(MiniPackageManager, AnUnfinishedOrNoLongerTrustedEntryIsUnpackedAgain) {
    PackageWorld w;
    w.publish("notes.zqk", samplePackage());
    auto m = w.manager();
    // A folder without its publisher record, and a plain file where the folder belongs.
    for (bool plainFile : {false, true}) {
        SCOPED_TRACE(plainFile);
        const auto dir = w.root / "mini.notes" / "1";
        // Without this the second turn would find the entry unpacked by the first, publisher
        // record included.
        fs::remove_all(w.root);
        fs::create_directories(dir.parent_path());
        if (plainFile) {
            std::ofstream(dir) << "stale";
        } else {
            fs::create_directories(dir);
            std::ofstream(dir / "stale.js") << "old";
        }
        EXPECT_FALSE(m.isCached("mini.notes", "1"));
        const auto p = w.load(m, "mini.notes", "1", "notes.zqk");
        // Equality also shows that stale.js is gone: the old folder is replaced, not merged into.
        EXPECT_EQ(filesBelow(p.directory), sampleFiles);
    }
    // A manager that no longer trusts the signer does not take the entry as cached.
    MiniPackageOptions other;
    other.trustedKeys = {crypto::base64Encode(test::ed25519PublicKey(crypto::randomBytes(32)))};
    EXPECT_TRUE(m.isCached("mini.notes", "1"));
    // Built directly, since w.manager() would put the trusted key back. The entry is the one left
    // by the loop's last turn and m still accepts it, so trust is judged at lookup and not only at
    // download.
    EXPECT_FALSE(MiniPackageManager(w.root, other).isCached("mini.notes", "1"));
}

// Calls verifySignature directly, without server or files. Each later row changes one argument of
// the first, valid one.
TEST(MiniPackageManager, TheSignatureCheckIsStrict) {
    const auto seed = crypto::randomBytes(32);
    const auto key = crypto::base64Encode(test::ed25519PublicKey(seed));
    const auto data = bytesOf(R"({"app_id":"mini.notes"})");
    const auto sig = crypto::base64Encode(test::ed25519Sign(seed, data));
    auto changed = data;
    changed[3] ^= 1;
    // The last character of a 32-byte key's Base64 carries two unused bits: setting one changes
    // the text, not the bytes the platform decoder returns.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    auto loose = key;
    // Index 42 is the last character before the single = of the 44. A canonical encoder leaves its
    // two low bits zero, so XOR 1 adds one to its value: E (4) becomes F (5).
    loose[42] = alphabet[alphabet.find(key[42]) ^ 1];
    struct Case {
        const char* what;
        Bytes data;
        std::string sig, key;
        bool valid;
    };
    // A 33-byte key also encodes to 44 characters, only without padding, so text length can't
    // stand in for key length. A 63-byte signature gives 84 characters instead of 88. The inner
    // line break comes after 40 characters, between two groups of four, where a lenient decoder
    // might skip it.
    const Case cases[] = {
        {"the signed bytes", data, sig, key, true},
        {"one byte changed", changed, sig, key, false},
        {"empty key", data, sig, "", false},
        {"33-byte key", data, sig, crypto::base64Encode(Bytes(33, 1)), false},
        {"signature with a line break", data, sig.substr(0, 40) + "\n" + sig.substr(40), key, false},
        {"signature with a trailing line break", data, sig + "\n", key, false},
        {"signature without padding", data, sig.substr(0, sig.find('=')), key, false},
        {"URL alphabet", data, crypto::base64URLEncode(test::ed25519Sign(seed, data)), key, false},
        {"63-byte signature", data, crypto::base64Encode(ByteView(test::ed25519Sign(seed, data)).first(63)), key, false},
        {"empty signature", data, "", key, false},
        {"another key", data, sig, crypto::base64Encode(test::ed25519PublicKey(crypto::randomBytes(32))), false},
    };
    for (const auto& c : cases) EXPECT_EQ(MiniPackageManager::verifySignature(c.data, c.sig, c.key), c.valid) << c.what;
    // Both texts must decode to the same bytes, or the refusal below would prove nothing about the
    // spelling of the key.
    ASSERT_EQ(crypto::base64Decode(loose), crypto::base64Decode(key));
    EXPECT_FALSE(MiniPackageManager::verifySignature(data, sig, loose)) << "a key text that is not canonical";
}

#if defined(ZUNO_TEST_HOOKS)
TEST(MiniPackageManager, TheDevelopmentServersSampleRunsOnlyUnderTheTestHooksKey) {
    // Ties the seed that signs the development packages to the key built into the app. If one
    // changed without the other, the sample would no longer verify.
    EXPECT_EQ(crypto::base64Encode(test::ed25519PublicKey(fromHex(test::developmentMiniSigningSeed))),
              developmentMiniPublisherKey);
    EXPECT_EQ(pinnedMiniPublisherKeys(), std::vector<std::string>{developmentMiniPublisherKey});

    test::FakeServer server;
    test::serveDevelopmentMiniPackages(server);
    // No options are given, so the sample has to be accepted under the keys a manager trusts by
    // default.
    MiniPackageManager m(paths::makeTempDirectory() / "MiniPrograms");
    const auto at = [&](const std::string& id, const char* suffix) {
        return *URL::parse(server.baseURL() + "mini/packages/" + id + "/" + test::sampleMiniVersion + suffix);
    };
    const auto p = test::runTask(m.loadPackage(test::sampleMiniAppID, test::sampleMiniVersion,
                                               at(test::sampleMiniAppID, ".zqk"), at(test::sampleMiniAppID, ".zqk.sig")));
    EXPECT_EQ(p.publisherKey, developmentMiniPublisherKey);
    const auto files = filesBelow(p.directory);
    EXPECT_EQ(files.size(), filesBelow(test::sampleMiniPackageSource()).size());
    // Compares names and bytes with the source folder, so packing, signing, serving and unpacking
    // must together change nothing.
    EXPECT_EQ(files, filesBelow(test::sampleMiniPackageSource()));
    try {
        test::runTask(m.loadPackage(test::tamperedMiniAppID, test::sampleMiniVersion,
                                    at(test::tamperedMiniAppID, ".zqk"), at(test::tamperedMiniAppID, ".zqk.sig")));
        ADD_FAILURE() << "the tampered package loaded";
    } catch (const MiniBridgeError& e) {
        EXPECT_EQ(e.code, MiniBridgeErrorCode::permissionDenied);
    }
    EXPECT_FALSE(m.isCached(test::tamperedMiniAppID, test::sampleMiniVersion));
    server.stop();
}

TEST(MiniProgramLauncher, TheDevelopmentServersSampleOpensAndItsTamperedCopyIsRefused) {
    test::FakeServer server;
    test::serveDevelopmentMiniPackages(server);
    MiniProgramLauncher launcher(std::make_shared<MiniPackageManager>(paths::makeTempDirectory() / "MiniPrograms"));
    const auto base = *URL::parse(server.baseURL());

    auto store = std::make_shared<MiniProgramStore>();
    const auto p = test::runTask(launcher.launchFromDevelopmentServer(store, base, test::sampleMiniAppID));
    EXPECT_EQ(store->state.get(), MiniHostState(mini_host_state::Running{}));
    EXPECT_EQ(store->activeManifest.get()->appID, test::sampleMiniAppID);
    EXPECT_EQ(store->activePublisherKey(), developmentMiniPublisherKey);
    EXPECT_EQ(store->packagePath, p.directory);

    struct Case {
        const char* appID;
        MiniBridgeErrorCode code;
        const char* message;
    };
    // The launch is given only an id and has to ask the server for the version, which is why an
    // unknown id fails on "package version" and not on the package. An id with a path in it is an
    // argument error, not a network one.
    const Case cases[] = {
        {test::tamperedMiniAppID, MiniBridgeErrorCode::permissionDenied, "Package signature is not from a trusted publisher"},
        {"dev.unknown", MiniBridgeErrorCode::networkError, "Failed to download package version: HTTP 404"},
        {"../dev.sample", MiniBridgeErrorCode::invalidArg, "Invalid mini-program id or version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.appID);
        // A new store for each case, so Idle and an empty package path show that the failed launch
        // left nothing in it.
        auto fresh = std::make_shared<MiniProgramStore>();
        try {
            test::runTask(launcher.launchFromDevelopmentServer(fresh, base, c.appID));
            ADD_FAILURE() << "launched";
        } catch (const MiniBridgeError& e) {
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.message, c.message);
        }
        EXPECT_EQ(fresh->state.get(), MiniHostState(mini_host_state::Idle{}));
        EXPECT_FALSE(fresh->packagePath);
    }
    server.stop();
}
#endif


TEST(MiniProgramLauncher, ThePackagesOwnManifestRunsUnderItsPublisher) {
    PackageWorld w;
    const auto manifest = MiniProgramStore::sampleManifestJSON("mini.notes", "notes.example.com");
    w.publish("notes.zqk", makeZip({test::entry("notes/manifest.json", bytesOf(manifest)),
                                    test::entry("notes/index.html", bytesOf("<p>notes</p>"))}));
    auto packages = std::make_shared<MiniPackageManager>(w.manager());
    MiniProgramLauncher launcher(packages);
    auto store = std::make_shared<MiniProgramStore>();
    const auto p = test::runTask(launcher.launch(store, "mini.notes", "1.0.0", w.url("notes.zqk"), w.url("notes.zqk.sig")));
    EXPECT_EQ(store->packagePath, p.directory);
    EXPECT_EQ(store->activePublisherKey(), w.key);
    ASSERT_TRUE(store->activeManifest.get());
    // The expected value is parsed under a zuno-mini address made from the app id, not under the
    // download address, because the address is part of the manifest being compared.
    EXPECT_EQ(*store->activeManifest.get(),
              parseMiniManifest(manifest, *URL::parse("zuno-mini://mini.notes/manifest.json")));
    // The sample manifest declares three scopes and this new store has granted none, so the launch
    // stops to ask the user.
    EXPECT_EQ(store->state.get(), MiniHostState(mini_host_state::PermissionRequired{}));
}

TEST(MiniProgramLauncher, APackageThatIsNotWhatItClaimsLeavesTheStoreAlone) {
    PackageWorld w;
    const auto other = MiniProgramStore::sampleManifestJSON("mini.other", "x.example");
    w.publish("other-id.zqk", makeZip({test::entry("a/manifest.json", bytesOf(other))}));
    w.publish("no-manifest.zqk", makeZip({test::entry("a/index.html", bytesOf("x"))}));
    w.publish("bad-manifest.zqk", makeZip({test::entry("a/manifest.json", bytesOf(R"({"app_id":"mini.notes"})"))}));
    // Once the top folder is dropped, manifest.json is itself a folder: the path exists but can't
    // be read as a file.
    w.publish("manifest-dir.zqk", makeZip({test::entry("a/manifest.json/x", bytesOf("x"))}));
    auto packages = std::make_shared<MiniPackageManager>(w.manager());
    MiniProgramLauncher launcher(packages);
    struct Case {
        const char* name;
        std::string version;
        std::string message;
    };
    const Case cases[] = {
        {"other-id.zqk", "1.0.0", "Package manifest does not match its app id and version"},
        {"other-id.zqk", "2.0.0", "Package manifest does not match"},
        {"no-manifest.zqk", "1.0.0", "Package has no readable manifest.json"},
        {"manifest-dir.zqk", "1.0.0", "Package has no readable manifest.json"},
        {"bad-manifest.zqk", "1.0.0", "manifest key not found: name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These packages are signed and can be unpacked, so a failed launch may leave one cached
        // under mini.notes 1.0.0, where the next case would get it in place of its own.
        fs::remove_all(w.root);
        auto store = std::make_shared<MiniProgramStore>();
        try {
            test::runTask(launcher.launch(store, "mini.notes", c.version, w.url(c.name), w.url(std::string(c.name) + ".sig")));
            ADD_FAILURE() << "launched";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_FALSE(store->packagePath);
        EXPECT_FALSE(store->activeManifest.get());
        EXPECT_EQ(store->state.get(), MiniHostState(mini_host_state::Idle{}));
    }
}

} // namespace
} // namespace zuno

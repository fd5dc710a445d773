/*
 * Builds signed archives from a source folder and serves them through the fake server. The
 * folder's files are gathered in path order, zipped, and the finished zip bytes are signed with an
 * Ed25519 key derived from a seed. Serving prepares two variants up front, one intact and one
 * altered after signing, and puts them in a map from request path to body. The HTTP handler then
 * only looks paths up in that map.
 */
#include "tests/support/mini/DevMiniPackages.hpp"

#include <openssl/evp.h>

#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

#include "platform/crypto/Base64.hpp"
#include "tests/support/mini/ZipFixture.hpp"

namespace zuno::test {

namespace fs = std::filesystem;

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// OpenSSL returns null unless the seed is exactly 32 bytes, and that becomes the exception here.
Key privateKey(ByteView seed) {
    Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()), &EVP_PKEY_free);
    if (!key) throw std::runtime_error("not an Ed25519 seed");
    return key;
}

} // namespace

Bytes ed25519PublicKey(ByteView seed) {
    auto key = privateKey(seed);
    Bytes out(32);
    std::size_t size = out.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), out.data(), &size) != 1) throw std::runtime_error("public key");
    return out;
}

Bytes ed25519Sign(ByteView seed, ByteView data) {
    auto key = privateKey(seed);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    Bytes out(64);
    std::size_t size = out.size();
    // Ed25519 takes no separate digest, hence the null type, and OpenSSL signs with it only in one
    // call over the whole message.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), out.data(), &size, data.data(), data.size()) != 1)
        throw std::runtime_error("sign");
    return out;
}

SignedMiniPackage buildSignedMiniPackage(const fs::path& sourceDir, ByteView seed) {
    // Directory iteration has no fixed order; the sorted map makes the same files give the same
    // entry order.
    std::map<std::string, Bytes> files;
    for (const auto& e : fs::recursive_directory_iterator(sourceDir)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[fs::relative(e.path(), sourceDir).generic_string()] = Bytes(std::istreambuf_iterator<char>(in), {});
    }
    if (files.empty()) throw std::runtime_error("no package files in " + sourceDir.string());
    std::vector<ZipFixtureEntry> entries;
    // A sourceDir ending in a separator has an empty filename(), which would leave the top folder
    // nameless.
    const auto top = sourceDir.filename().string();
    for (auto& [path, data] : files) entries.push_back(test::entry(top + "/" + path, std::move(data)));
    SignedMiniPackage package;
    package.zip = makeZip(entries);
    package.signatureBase64 = crypto::base64Encode(ed25519Sign(seed, package.zip));
    return package;
}

fs::path sampleMiniPackageSource() { return fs::path(ZUNO_MINI_SAMPLE_DIR) / sampleMiniAppID; }

void serveDevelopmentMiniPackages(FakeServer& server, const std::string& seedHex) {
    const auto seed = fromHex(seedHex);
    const auto sample = buildSignedMiniPackage(sampleMiniPackageSource(), seed);
    auto tampered = sample;
    // The first byte of the first entry's data.
    auto& zip = tampered.zip;
    // A local header has 30 fixed bytes, then the name and extra field, whose little-endian
    // lengths sit at 26 and 28. With a 12-byte name and no extra field the data starts at 30 + 12
    // + 0 = 42. The copied signature still covers the old bytes, so it no longer matches.
    zip[30 + (zip[26] | (zip[27] << 8)) + (zip[28] | (zip[29] << 8))] ^= 0x01;

    auto served = std::make_shared<std::map<std::string, Bytes>>();
    const auto base = std::string("/mini/packages/");
    const std::pair<const char*, const SignedMiniPackage*> packages[] = {{sampleMiniAppID, &sample}, {tamperedMiniAppID, &tampered}};
    for (const auto& [id, package] : packages) {
        const auto path = base + id + "/" + sampleMiniVersion + ".zqk";
        (*served)[path] = package->zip;
        (*served)[path + ".sig"] = bytesOf(package->signatureBase64);
        (*served)[base + id + "/current"] = bytesOf(sampleMiniVersion);
    }
    // The handler shares ownership of the map, which therefore outlives this function. Targets
    // must equal a key exactly, such as "/mini/packages/dev.sample/current".
    server.handleHttp(base, [served](const FakeHttpRequest& request) {
        if (request.method != "GET") return FakeReply::http(405);
        auto it = served->find(request.target);
        if (it == served->end()) return FakeReply::http(404);
        return FakeReply::http(200, it->second).withHeader("Content-Type", "application/octet-stream");
    });
}

} // namespace zuno::test

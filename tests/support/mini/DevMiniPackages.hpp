#pragma once
#include <filesystem>
#include <string>

#include "platform/foundation/Bytes.hpp"
#include "tests/support/FakeServer.hpp"

namespace zuno::test {

// The development server's package signing seed (raw Ed25519 private key, hex). The app trusts
// its public key only in a build with test hooks.
inline constexpr const char* developmentMiniSigningSeed =
    "4acaa87292b0b7c831d364122b697dc1edd46dfcf6ea44c799bdcd016e61b90e";

// Raw Ed25519: the public key of a 32-byte seed, and a signature of `data`.
Bytes ed25519PublicKey(ByteView seed);
Bytes ed25519Sign(ByteView seed, ByteView data);

struct SignedMiniPackage {
    Bytes zip;
    std::string signatureBase64;
};

// The files below `sourceDir`, in path order, zipped under one top folder named like the folder
// itself, and signed.
SignedMiniPackage buildSignedMiniPackage(const std::filesystem::path& sourceDir, ByteView seed);

// Where the sample package's files are kept in the source tree.
std::filesystem::path sampleMiniPackageSource();

inline constexpr const char* sampleMiniAppID = "dev.sample";
inline constexpr const char* sampleMiniVersion = "1.0.0";
// The same files with one byte changed after signing.
inline constexpr const char* tamperedMiniAppID = "dev.tampered";

// Serves "/mini/packages/<app id>/<version>.zqk", its ".sig" and "current" (the version text)
// for the sample package and the tampered one, signed with `seedHex`; any other path under
// "/mini/packages/" answers 404.
void serveDevelopmentMiniPackages(FakeServer& server, const std::string& seedHex = developmentMiniSigningSeed);

} // namespace zuno::test

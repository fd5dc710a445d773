#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/Conversation/LocalFlows/PickedChatMedia.hpp"

namespace zuno::pickedItems {

// The photo picker hands over files of the app's own, one per chosen item, in the order chosen;
// the picker may remove them once it is gone, so what is kept is copied out of them.

// A movie by its name's extension (the picker keeps the page's name or one from its type).
bool isMovie(const std::filesystem::path& file);
// The picture's MIME type by its extension; "image/jpeg" when nothing better is known.
std::string imageMimeType(const std::filesystem::path& file);
// The whole file, or none when it cannot be read.
std::optional<Bytes> readFile(const std::filesystem::path& file);
// The movie's bytes copied to a new file named by a UUID and ".mp4" in a private temporary
// directory; none when that cannot be written.
std::optional<std::filesystem::path> copyMovie(const std::filesystem::path& file);

// One placeholder per picked file, in order: "picked-" and its 1-based position as its id, the
// kind and title by what the file is, no bytes and no movie file yet.
std::vector<PickedChatMedia> placeholders(const std::vector<std::string>& files);

} // namespace zuno::pickedItems

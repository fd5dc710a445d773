#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/async/Asio.hpp"

namespace zuno::ui {

using PieceOptions = std::vector<std::pair<std::string, std::string>>;
// The picked items (paths, identifiers), or none when the person cancelled.
using PieceResult = std::optional<std::vector<std::string>>;
// What a wrapped platform piece does where one runs for real (the browser page's pickers and
// camera): started when the piece is presented, cancelled when it goes away.
using PieceBacking = std::function<Task<PieceResult>(PieceOptions options)>;

// Installs the backing of the pieces named `name`; an empty one removes it. Pieces without a
// backing wait for a test to complete them.
void setPieceBacking(const std::string& name, PieceBacking backing);
PieceBacking pieceBacking(const std::string& name);

// The value of option `key`, or `fallback` when the piece has none.
std::string pieceOption(const PieceOptions& options, std::string_view key, std::string fallback = {});

} // namespace zuno::ui

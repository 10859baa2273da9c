#pragma once

#include <string>
#include <string_view>

// The commands the add-node page shows and copies.
namespace telmor::pages::add_node {

inline constexpr const char* kInstallCommand = "curl -fsSL https://get.telmor.dev/node.sh | sh";
inline constexpr const char* kStatusCommand = "telmor node status";
inline constexpr const char* kStartCommand = "telmor node start";

// `value` as one shell word: as it is when it holds only characters no shell reads specially,
// else in single quotes (a quote inside written as '\'').
std::string shell_word(std::string_view value);

// "telmor node pair --code <code> --backend-url <url>", each value a shell word.
std::string pair_command(std::string_view code, std::string_view backend_url);

// The page script that puts `text` on the clipboard. The text travels as a JSON string literal,
// so nothing in it (quotes, backticks, "${", backslashes, line breaks) is read as script.
std::string clipboard_script(std::string_view text);

}  // namespace telmor::pages::add_node

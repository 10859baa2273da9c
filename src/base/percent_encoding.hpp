#pragma once

#include <string>
#include <string_view>

namespace telmor {

// Decodes "%XX" escapes (either case of hex digit); a "%" not followed by two hex digits stays
// as written. The result is bytes: whether they are text is the caller's question.
std::string percent_decode(std::string_view text);

// Escapes every byte but the unreserved characters A-Z a-z 0-9 - . _ ~, so the result is safe
// anywhere in a URL (a query value, a path segment).
std::string percent_encode(std::string_view text);

// Escapes every byte a path segment may not hold as written: keeps the unreserved characters,
// the sub-delimiters !$&'()*+,;= and ":" "@".
std::string percent_encode_path_segment(std::string_view segment);

}  // namespace telmor

/*
 * Hashes an ItemKey so it can key unordered containers, combining the id, the occurrence and the
 * index.
 */
#include "pages/chat/timeline/item_key.hpp"

#include <functional>
#include <string_view>

namespace telmor::pages {

std::size_t ItemKeyHash::operator()(const ItemKey& key) const noexcept {
    std::size_t h = std::hash<std::string_view>{}(key.message_id);
    // Each field is folded into a running value that is itself shifted both ways, so the order of
    // the fields affects the hash.
    h ^= key.occurrence + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= key.index + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

}  // namespace telmor::pages

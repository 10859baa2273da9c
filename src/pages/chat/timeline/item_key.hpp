#pragma once

#include <compare>
#include <cstddef>
#include <string>

namespace telmor::pages {

// Which item of the timeline an item is, whatever its position: messages come and go before
// others (a queued text leaves, a broadcast lands before the streaming answer), so what is kept
// per item (a flipped card, a measured height) is kept under this.
struct ItemKey {
    std::string message_id;
    std::size_t occurrence = 0;  // how many earlier messages carry the same id
    std::size_t index = 0;       // among the message's items (a message only grows at its end)
    friend auto operator<=>(const ItemKey&, const ItemKey&) = default;
};

struct ItemKeyHash {
    std::size_t operator()(const ItemKey& key) const noexcept;
};

}  // namespace telmor::pages

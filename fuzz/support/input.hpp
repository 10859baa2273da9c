#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace telmor::fuzz {

// Reads a fuzz input piece by piece; past its end every read gives zeros and empty text.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return rest_.empty(); }
    std::uint8_t byte() {
        if (rest_.empty())
            return 0;
        auto b = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }
    // The text up to the next `separator` (dropped), or all that is left.
    std::string_view until(char separator) {
        const auto at = rest_.find(separator);
        const auto piece = rest_.substr(0, at);
        rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
        return piece;
    }
    std::string_view rest() {
        const auto all = rest_;
        rest_ = {};
        return all;
    }

  private:
    std::string_view rest_;
};

}  // namespace telmor::fuzz

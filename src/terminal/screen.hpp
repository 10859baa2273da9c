#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace telmor::terminal {

// A colour as the emulator keeps it.
struct Color {
    enum class Kind : std::uint8_t { Default, Indexed, Rgb };
    Kind kind = Kind::Default;
    std::uint8_t index = 0;
    std::uint8_t red = 0, green = 0, blue = 0;

    static constexpr Color indexed(std::uint8_t i) { return {Kind::Indexed, i, 0, 0, 0}; }
    static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return {Kind::Rgb, 0, r, g, b};
    }
    friend bool operator==(const Color&, const Color&) = default;
};

// One character cell: what the renderer reads of it.
struct Cell {
    static constexpr std::size_t max_text = 24;  // a character and its combining marks, UTF-8

    std::array<char, max_text> text_bytes{};
    std::uint8_t text_size = 0;
    bool wide_tail = false;  // the right half of a double-width character
    bool bold = false;
    Color fg;
    Color bg;

    std::string_view text() const { return {text_bytes.data(), text_size}; }
};

// A copy of the screen being shown (the alternate one while a full-screen program uses it).
struct ScreenSnapshot {
    int rows = 0;
    int cols = 0;
    int cursor_row = 0;
    int cursor_col = 0;
    std::vector<Cell> cells;  // row after row

    // Nothing for a position outside the screen.
    const Cell* cell(int row, int col) const {
        if (row < 0 || col < 0 || row >= rows || col >= cols)
            return nullptr;
        return &cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) +
                      static_cast<std::size_t>(col)];
    }
};

}  // namespace telmor::terminal

/*
 * Wraps libvterm as a screen that takes a shell's raw output and gives back a grid of cells. The
 * constructor creates the VTerm with UTF-8 input, an output callback that does nothing, the
 * alternate screen enabled and a reset screen. feed passes each chunk through the
 * EmulatorInputFilter into a reused buffer before libvterm parses it. snapshot_into reads the
 * cursor and every cell back into a ScreenSnapshot. All libvterm state lives in Impl, which frees
 * the VTerm when the emulator is destroyed.
 */
#include "terminal/screen_emulator.hpp"

#include <vterm.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "base/utf8.hpp"
#include "terminal/emulator_input_filter.hpp"

namespace telmor::terminal {

namespace {

// libvterm's output callback: the replies the terminal would send back to the shell arrive here
// and are dropped.
void discard_output(const char*, size_t, void*) {}

// A default colour becomes an empty Color, so the renderer can leave it unstyled. Otherwise a
// palette index is kept as it is, or the RGB triple is copied.
Color convert(const VTermColor& color, bool is_default) {
    if (is_default)
        return Color{};
    if (VTERM_COLOR_IS_INDEXED(&color))
        return Color::indexed(color.indexed.idx);
    return Color::rgb(color.rgb.red, color.rgb.green, color.rgb.blue);
}

// Appends one code point as UTF-8; false when it does not fit.
bool append_utf8(Cell& cell, uint32_t cp) {
    // Four bytes hold any UTF-8 sequence. A code point that encode_utf8 rejects (n == 0), or one
    // that would pass Cell::max_text, is refused, so a cell with combining marks keeps only the
    // leading ones that fit.
    char bytes[4];
    const std::size_t n = encode_utf8(static_cast<char32_t>(cp), bytes);
    if (n == 0 || cell.text_size + n > Cell::max_text)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        cell.text_bytes[cell.text_size++] = bytes[i];
    return true;
}

}  // namespace

struct ScreenEmulator::Impl {
    Impl(int row_count, int col_count)
        : rows(row_count), cols(col_count), filter(static_cast<std::uint16_t>(col_count)) {}

    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    VTermState* state = nullptr;
    int rows = 0;
    int cols = 0;
    EmulatorInputFilter filter;
    std::string filtered;  // reused between feeds

    ~Impl() {
        if (vt)
            vterm_free(vt);
    }
};

ScreenEmulator::ScreenEmulator(std::uint16_t rows, std::uint16_t cols)
    : impl_(std::make_unique<Impl>(std::max(rows, min_screen_rows),
                                   std::max(cols, min_screen_cols))) {
    // vterm_new uses the raised sizes stored in Impl, not the arguments, so a request for 0 × 0
    // gives a 2 × 2 screen.
    impl_->vt = vterm_new(impl_->rows, impl_->cols);
    if (!impl_->vt)
        throw std::bad_alloc();
    vterm_set_utf8(impl_->vt, 1);
    vterm_output_set_callback(impl_->vt, discard_output, nullptr);
    impl_->screen = vterm_obtain_screen(impl_->vt);
    impl_->state = vterm_obtain_state(impl_->vt);
    // No callbacks: lines pushed off the top are not kept.
    vterm_screen_enable_altscreen(impl_->screen, 1);
    // The hard reset comes after the setup calls, so the screen starts blank with those settings
    // in effect.
    vterm_screen_reset(impl_->screen, 1);
}

ScreenEmulator::~ScreenEmulator() = default;

void ScreenEmulator::feed(std::string_view bytes) {
    impl_->filtered.clear();
    impl_->filter.filter(bytes, impl_->filtered);
    // Only the bytes the filter kept are written to libvterm.
    vterm_input_write(impl_->vt, impl_->filtered.data(), impl_->filtered.size());
}

void ScreenEmulator::snapshot_into(ScreenSnapshot& out) const {
    out.rows = impl_->rows;
    out.cols = impl_->cols;
    // resize keeps existing cells, which is why every field is overwritten below; for example, a
    // 24 × 80 screen gives 1920 cells.
    out.cells.resize(static_cast<size_t>(out.rows) * static_cast<size_t>(out.cols));
    VTermPos cursor{};
    vterm_state_get_cursorpos(impl_->state, &cursor);
    out.cursor_row = cursor.row;
    out.cursor_col = cursor.col;

    VTermScreenCell vc;
    for (int row = 0; row < out.rows; ++row) {
        for (int col = 0; col < out.cols; ++col) {
            Cell& cell = out.cells[static_cast<size_t>(row) * static_cast<size_t>(out.cols) +
                                   static_cast<size_t>(col)];
            cell.text_size = 0;
            cell.wide_tail = false;
            // A position that libvterm cannot report becomes a blank cell with default colours.
            if (!vterm_screen_get_cell(impl_->screen, VTermPos{row, col}, &vc)) {
                cell.bold = false;
                cell.fg = cell.bg = Color{};
                continue;
            }
            // libvterm marks the right half of a double-width character with (uint32_t)-1 in
            // chars[0]. That cell gets no text, only the wide_tail flag.
            if (vc.chars[0] == static_cast<uint32_t>(-1)) {
                cell.wide_tail = true;
            } else {
                // chars is zero-terminated unless all VTERM_MAX_CHARS_PER_CELL slots are used,
                // hence both bounds.
                for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i] != 0; ++i) {
                    if (!append_utf8(cell, vc.chars[i]))
                        break;
                }
            }
            cell.bold = vc.attrs.bold != 0;
            cell.fg = convert(vc.fg, VTERM_COLOR_IS_DEFAULT_FG(&vc.fg));
            cell.bg = convert(vc.bg, VTERM_COLOR_IS_DEFAULT_BG(&vc.bg));
        }
    }
}

ScreenSnapshot ScreenEmulator::snapshot() const {
    ScreenSnapshot out;
    snapshot_into(out);
    return out;
}

}  // namespace telmor::terminal

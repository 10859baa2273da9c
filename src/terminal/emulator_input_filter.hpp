#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace telmor::terminal {

// Stands between a shell's output and the screen emulator (libvterm 0.1.4), and keeps from it
// the control sequences it cannot survive:
// - a CSI with more than 16 parameters, which writes past its parameter array: dropped;
// - a repeat of the last character (REP, CSI Pn b), which never ends for a character without
//   width, nor for a wide one from the last column, and corrupts memory after some splits of
//   wide characters across reads: replaced by that character written out Pn times (at most a
//   line's width), or dropped when nothing shown precedes it;
// - C1 controls written as UTF-8, which it gives a width of -1 (the cursor leaves the screen):
//   dropped; bytes that are no UTF-8 become U+FFFD.
// Everything else passes unchanged and in order.
//
// It follows the emulator's own parser: a CSI starts where the emulator's would (at a "[" after
// ESC, whatever came between), ends where the emulator's ends, and a CSI is held back until its
// end, so one split across reads is judged whole. Where the two could differ it errs towards
// treating bytes as a sequence, and text as not shown.
class EmulatorInputFilter {
  public:
    // The emulator's parameter array holds this many.
    static constexpr std::size_t max_parameters = 16;
    // A longer CSI is no real sequence; it is dropped without holding more of it.
    static constexpr std::size_t max_sequence_bytes = 512;

    // `columns`: the screen's width, the most a repeat writes.
    explicit EmulatorInputFilter(std::uint16_t columns);

    // Appends what the emulator may see of `bytes` to `out`.
    void filter(std::string_view bytes, std::string& out);

  private:
    enum class State : std::uint8_t { Ground, Escape, Csi };
    enum class CsiPart : std::uint8_t { Leader, Parameters, Intermediates };

    void ground(unsigned char c, std::string& out);
    void escape(unsigned char c, std::string& out);
    void csi(unsigned char c, std::string& out);
    void start_escape(std::string& out);
    // The CSI ended with `c`; `executed` when the emulator runs it (a final byte).
    void end_csi(unsigned char c, bool executed, std::string& out);
    void utf8_byte(unsigned char c, std::string& out);
    void replace_unfinished(std::string& out);
    void write_replacement(std::string& out);
    std::size_t repeat_count() const;
    void forget_last_character();

    State state_ = State::Ground;
    // The CSI held back so far, from its "[".
    std::string held_;
    CsiPart part_ = CsiPart::Leader;
    std::size_t separators_ = 0;
    bool has_leader_ = false;
    bool has_intermediate_ = false;
    bool dropping_ = false;

    // Inside a string (OSC, DCS, ...) as far as the emulator may be: its text is not shown. Ends
    // only at what certainly ends a string (BEL, ST, CAN, SUB).
    bool in_string_ = false;
    std::size_t max_repeat_;
    // The UTF-8 of the character shown last, which a REP repeats; empty when the last thing was
    // no character (a control, a sequence, a string's text).
    std::array<char, 4> last_character_{};
    std::size_t last_character_size_ = 0;
    // The character being decoded in the ground state; held back until it is whole.
    std::array<char, 4> pending_{};
    std::size_t pending_size_ = 0;
    std::uint32_t code_point_ = 0;
    int continuation_left_ = 0;
    std::uint32_t minimum_ = 0;
};

}  // namespace telmor::terminal

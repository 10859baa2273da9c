#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace telmor::terminal {

// Stands between a shell's output and the screen emulator (libvterm), and keeps from it the two
// control sequences it cannot survive: one with more than 16 parameters (it writes past its
// parameter array) and a repeat of the last character (REP, CSI Pn b) unless that character is
// certainly one column wide (of a zero-width one, and of a wide one from the last column, it
// loops forever). Everything else passes unchanged and in order.
//
// It follows the emulator's own parser: a CSI starts where the emulator's would (at a "[" after
// ESC, whatever came between), ends where the emulator's ends, and a CSI is held back
// until its end, so one split across reads is judged whole. Where the two could differ it errs
// towards treating bytes as a sequence.
class EmulatorInputFilter {
  public:
    // The emulator's parameter array holds this many.
    static constexpr std::size_t max_parameters = 16;
    // A longer CSI is no real sequence; it is dropped without holding more of it.
    static constexpr std::size_t max_sequence_bytes = 512;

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
    void text_byte(unsigned char c);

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
    // The last thing shown is a character one column wide, so a REP may pass.
    bool repeat_safe_ = false;
    // UTF-8 text being decoded in the ground state.
    std::uint32_t code_point_ = 0;
    int continuation_left_ = 0;
    std::uint32_t minimum_ = 0;
};

}  // namespace telmor::terminal

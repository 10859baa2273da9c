#include "terminal/emulator_input_filter.hpp"

#include <algorithm>

namespace telmor::terminal {

namespace {

constexpr unsigned char esc = 0x1b;
constexpr unsigned char can = 0x18;
constexpr unsigned char sub = 0x1a;

// NUL and DEL: the emulator skips them wherever they come.
bool ignored(unsigned char c) {
    return c == 0x00 || c == 0x7f;
}
// Cancels whatever sequence is under way.
bool cancels(unsigned char c) {
    return c == can || c == sub;
}
// Other C0 controls: run at once, even inside a sequence, which goes on after them.
bool inline_control(unsigned char c) {
    return c < 0x20 && c != esc && !cancels(c) && c != 0x00;
}

}  // namespace

EmulatorInputFilter::EmulatorInputFilter(std::uint16_t columns) : max_repeat_(columns) {}

void EmulatorInputFilter::filter(std::string_view bytes, std::string& out) {
    out.reserve(out.size() + bytes.size());
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        switch (state_) {
            case State::Ground:
                ground(c, out);
                break;
            case State::Escape:
                escape(c, out);
                break;
            case State::Csi:
                csi(c, out);
                break;
        }
    }
}

void EmulatorInputFilter::start_escape(std::string& out) {
    out.push_back(static_cast<char>(esc));
    state_ = State::Escape;
}

void EmulatorInputFilter::ground(unsigned char c, std::string& out) {
    if (c >= 0x80) {
        utf8_byte(c, out);
    } else {
        if (continuation_left_ > 0)
            replace_unfinished(out);  // an ASCII byte cuts a character short
        if (c == esc) {
            start_escape(out);
            return;
        }
        out.push_back(static_cast<char>(c));
        forget_last_character();
        if (c >= 0x20 && c < 0x7f) {
            last_character_[0] = static_cast<char>(c);
            last_character_size_ = 1;
        }
        if (c == 0x07 || cancels(c))
            in_string_ = false;
    }
    if (in_string_)
        forget_last_character();  // a string's text is not shown
}

// Only whole, well-formed characters reach the emulator: it gives C1 controls written as UTF-8
// a width of -1 and walks the cursor off the screen with them, so those are dropped, and what is
// no UTF-8 becomes U+FFFD.
void EmulatorInputFilter::utf8_byte(unsigned char c, std::string& out) {
    if (continuation_left_ > 0 && (c & 0xc0) == 0x80) {
        code_point_ = (code_point_ << 6) | (c & 0x3f);
        pending_[pending_size_++] = static_cast<char>(c);
        if (--continuation_left_ > 0)
            return;
        const bool valid = code_point_ >= minimum_ && code_point_ <= 0x10ffff &&
                           (code_point_ < 0xd800 || code_point_ > 0xdfff);
        if (!valid) {
            write_replacement(out);
        } else if (code_point_ < 0xa0) {
            forget_last_character();
        } else {
            out.append(pending_.data(), pending_size_);
            last_character_ = pending_;
            last_character_size_ = pending_size_;
        }
        pending_size_ = 0;
        return;
    }
    if (continuation_left_ > 0)
        replace_unfinished(out);
    pending_[0] = static_cast<char>(c);
    pending_size_ = 1;
    if (c >= 0xc2 && c <= 0xdf) {
        code_point_ = c & 0x1f;
        continuation_left_ = 1;
        minimum_ = 0x80;
    } else if (c >= 0xe0 && c <= 0xef) {
        code_point_ = c & 0x0f;
        continuation_left_ = 2;
        minimum_ = 0x800;
    } else if (c >= 0xf0 && c <= 0xf4) {
        code_point_ = c & 0x07;
        continuation_left_ = 3;
        minimum_ = 0x10000;
    } else {
        // A stray continuation byte, or a byte that starts no character.
        write_replacement(out);
        pending_size_ = 0;
    }
}

void EmulatorInputFilter::replace_unfinished(std::string& out) {
    continuation_left_ = 0;
    pending_size_ = 0;
    write_replacement(out);
}

void EmulatorInputFilter::write_replacement(std::string& out) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    out += replacement;
    std::copy(replacement.begin(), replacement.end(), last_character_.begin());
    last_character_size_ = replacement.size();
}

void EmulatorInputFilter::escape(unsigned char c, std::string& out) {
    if (c == esc) {
        start_escape(out);
        return;
    }
    // libvterm 0.1.4 starts a CSI at "[" even after intermediates, and inside strings.
    if (c == '[') {
        state_ = State::Csi;
        held_.assign(1, '[');
        part_ = CsiPart::Leader;
        separators_ = 0;
        has_leader_ = has_intermediate_ = dropping_ = false;
        return;
    }
    forget_last_character();
    out.push_back(static_cast<char>(c));
    if (cancels(c) || (c >= 0x30 && c <= 0x7e)) {
        // Cancelled, or a final byte: the escape is over.
        state_ = State::Ground;
        if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_')
            in_string_ = true;  // OSC, DCS, SOS, PM, APC
        else if (c == '\\' || cancels(c))
            in_string_ = false;  // the string terminator
    }
    // Intermediates, controls, NUL, DEL and bytes from 0x80 up leave the emulator waiting for
    // the escape's end.
}

void EmulatorInputFilter::csi(unsigned char c, std::string& out) {
    if (c == esc) {
        // Abandons the CSI, which the emulator never saw; a new escape starts.
        if (!dropping_)
            out += held_;
        held_.clear();
        start_escape(out);
        return;
    }
    if (cancels(c)) {
        if (!dropping_)
            out += held_;
        held_.clear();
        out.push_back(static_cast<char>(c));
        state_ = State::Ground;
        return;
    }
    auto hold = [&] {
        if (dropping_)
            return;
        if (held_.size() >= max_sequence_bytes) {
            dropping_ = true;
            held_.clear();
            return;
        }
        held_.push_back(static_cast<char>(c));
    };
    if (ignored(c) || inline_control(c)) {
        forget_last_character();
        hold();
        return;
    }
    if (part_ == CsiPart::Leader) {
        if (c >= 0x3c && c <= 0x3f) {
            has_leader_ = true;
            hold();
            return;
        }
        part_ = CsiPart::Parameters;
    }
    if (part_ == CsiPart::Parameters) {
        if (c >= '0' && c <= '9') {
            hold();
            return;
        }
        if (c == ';' || c == ':') {
            // The emulator stores a parameter per separator past the first: one too many here.
            if (++separators_ >= max_parameters) {
                dropping_ = true;
                held_.clear();
            }
            hold();
            return;
        }
        part_ = CsiPart::Intermediates;
    }
    if (c >= 0x20 && c <= 0x2f) {
        has_intermediate_ = true;
        hold();
        return;
    }
    end_csi(c, c >= 0x40 && c <= 0x7e, out);
}

void EmulatorInputFilter::end_csi(unsigned char c, bool executed, std::string& out) {
    state_ = State::Ground;
    const bool plain = !has_leader_ && !has_intermediate_;
    if (executed && c == 'b' && !dropping_) {
        // The emulator has seen the ESC and waits for what follows it: cancel that, then show
        // the repeat as the characters themselves.
        out.push_back(static_cast<char>(can));
        if (plain && last_character_size_ > 0) {
            const std::size_t count = std::min(repeat_count(), max_repeat_);
            for (std::size_t i = 0; i < count; ++i)
                out.append(last_character_.data(), last_character_size_);
        }
        held_.clear();
        return;
    }
    if (dropping_) {
        out.push_back(static_cast<char>(can));
        held_.clear();
        forget_last_character();
        return;
    }
    out += held_;
    out.push_back(static_cast<char>(c));
    held_.clear();
    // Colours leave the last character as it was; anything else may not.
    if (!(executed && plain && c == 'm'))
        forget_last_character();
}

std::size_t EmulatorInputFilter::repeat_count() const {
    // The first parameter; missing or 0 means 1. held_ is "[" and digits and separators here.
    std::size_t count = 0;
    for (std::size_t i = 1; i < held_.size() && held_[i] >= '0' && held_[i] <= '9'; ++i) {
        count = std::min<std::size_t>(count * 10 + static_cast<std::size_t>(held_[i] - '0'),
                                      max_repeat_);
    }
    return count == 0 ? 1 : count;
}

void EmulatorInputFilter::forget_last_character() {
    last_character_size_ = 0;
}

}  // namespace telmor::terminal

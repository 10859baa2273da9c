/*
 * Coalesces queued page mutations while the page is busy. add_one appends each operation to ops_,
 * with the value of value-carrying operations emptied. last_ maps each (node, kind, name) target
 * to its latest update, barrier_ maps each node to its latest non-update operation, and
 * structural_ holds the latest creation, move or removal. A repeated update marks the earlier
 * entry dead through drop unless a barrier lies between the two. compact squeezes out dead entries
 * and renumbers every stored position. take emits the live operations with values filled from the
 * mirror, then clears.
 */
#include "platform/pending_batch.hpp"

#include <functional>
#include <limits>

namespace telmor::platform {
namespace {

using ui::Mutation;
using ui::OpCode;

// Marks "no structural operation queued yet".
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Set and remove of the same attribute, or of the same style, share a kind, so either one replaces
// the other.
enum Kind : std::uint8_t { kAttribute, kProperty, kText, kMarkup, kStyle, kNotAnUpdate };

Kind kind_of(OpCode op) {
    switch (op) {
        case OpCode::SetAttribute:
        case OpCode::RemoveAttribute:
            return kAttribute;
        case OpCode::SetProperty:
            return kProperty;
        case OpCode::SetText:
            return kText;
        case OpCode::SetInnerHtml:
        case OpCode::SetOwnHtml:
            return kMarkup;
        case OpCode::SetStyle:
        case OpCode::RemoveStyle:
            return kStyle;
        default:
            return kNotAnUpdate;
    }
}

// Operations whose value is read from the mirror when the batch goes.
bool takes_value(OpCode op) {
    switch (op) {
        case OpCode::SetAttribute:
        case OpCode::SetProperty:
        case OpCode::SetText:
        case OpCode::SetInnerHtml:
        case OpCode::SetOwnHtml:
        case OpCode::SetStyle:
        case OpCode::CreateText:
            return true;
        default:
            return false;
    }
}

// Operations that change which nodes exist or where they sit; markup set before one of them is
// never dropped.
bool structural(OpCode op) {
    return op == OpCode::CreateElement || op == OpCode::CreateText || op == OpCode::InsertBefore ||
           op == OpCode::Remove;
}

// Counts the operation's struct, the live flag and the bytes of its two strings.
std::size_t held(const Mutation& m) {
    return sizeof(Mutation) + sizeof(bool) + m.name.size() + m.value.size();
}

}  // namespace

std::size_t PendingBatch::TargetHash::operator()(const Target& t) const {
    // With node 5 and kind 2 (kText), the low part is (5 << 3) | 2 = 42, XORed with the name's
    // hash. Kinds 0 to 4 fit in the three shifted bits.
    return std::hash<std::string>{}(t.name) ^ (std::size_t{t.node} << 3 | t.kind);
}

void PendingBatch::add(const ui::MutationBatch& batch) {
    for (const auto& m : batch.ops)
        add_one(m);
}

void PendingBatch::add_one(const Mutation& m) {
    const std::size_t at = ops_.size();
    const Kind kind = kind_of(m.op);
    if (kind != kNotAnUpdate) {
        // Text and markup have one target per node, so the name is left out of the key.
        Target target{m.node, kind, kind == kText || kind == kMarkup ? std::string() : m.name};
        auto last = last_.find(target);
        if (last != last_.end()) {
            auto barrier = barrier_.find(m.node);
            // For example, with an update at 3, a move of the node at 5 and a new update at 7, the
            // barrier 5 is past 3, so entry 3 stays live.
            const bool node_held = barrier != barrier_.end() && barrier->second > last->second;
            const bool children_held =
                kind == kMarkup && structural_ != kNone && structural_ > last->second;
            if (!node_held && !children_held)
                drop(last->second);
            // Points at the newest update even when the earlier one is kept, so the next update is
            // compared against this one.
            last->second = at;
        } else {
            last_.emplace(std::move(target), at);
        }
    } else {
        // Any node the operation names gets a barrier; 0 in child or before means no node.
        barrier_[m.node] = at;
        if (m.child != 0)
            barrier_[m.child] = at;
        if (m.before != 0)
            barrier_[m.before] = at;
        if (structural(m.op))
            structural_ = at;
    }
    Waiting waiting{m, true};
    // The value is not stored here; take reads it from the mirror.
    if (takes_value(m.op))
        waiting.op.value.clear();
    bytes_ += held(waiting.op);
    ops_.push_back(std::move(waiting));
    // After this increment compaction runs once dead entries exceed live ones plus 64; for
    // example, 10 live and 75 dead gives 75 > 74.
    ++live_;
    // Dropped entries are kept only while they are fewer than the live ones.
    if (ops_.size() - live_ > live_ + 64)
        compact();
}

// Dropping twice has no effect. Only the string bytes are subtracted, so a dead entry's fixed size
// stays in bytes_ until compact recounts.
void PendingBatch::drop(std::size_t at) {
    Waiting& w = ops_[at];
    if (!w.live)
        return;
    bytes_ -= w.op.name.size() + w.op.value.size();
    w.live = false;
    w.op.name = std::string();
    w.op.value = std::string();
    --live_;
}

void PendingBatch::compact() {
    // Maps each old position to its new one; dead positions keep kNone.
    std::vector<std::size_t> moved(ops_.size(), kNone);
    std::vector<Waiting> kept;
    kept.reserve(live_);
    for (std::size_t i = 0; i < ops_.size(); ++i) {
        if (!ops_[i].live)
            continue;
        moved[i] = kept.size();
        kept.push_back(std::move(ops_[i]));
    }
    ops_ = std::move(kept);
    // Every position kept in the maps is a live operation's: updates replaced by a later one
    // leave the map, and barriers are never dropped.
    for (auto& [target, at] : last_)
        at = moved[at];
    for (auto& [node, at] : barrier_)
        at = moved[at];
    if (structural_ != kNone)
        structural_ = moved[structural_];
    bytes_ = 0;
    for (const auto& w : ops_)
        bytes_ += held(w.op);
}

// The mirror check drops updates whose target a later queued operation has removed.
ui::MutationBatch PendingBatch::take(const ui::PageMirror& shown) {
    ui::MutationBatch out;
    out.ops.reserve(live_);
    for (auto& w : ops_) {
        if (!w.live)
            continue;
        // current_value supplies the operation's value from `shown`; false means the mirror no
        // longer holds the target.
        if (takes_value(w.op.op) && !shown.current_value(w.op)) {
            // A text node removed later in the queue is still made, for the operations naming
            // it before its removal; an update of a target gone by then goes nowhere.
            if (w.op.op != OpCode::CreateText)
                continue;
        }
        out.ops.push_back(std::move(w.op));
    }
    clear();
    return out;
}

void PendingBatch::clear() {
    ops_.clear();
    last_.clear();
    barrier_.clear();
    structural_ = kNone;
    live_ = 0;
    bytes_ = 0;
}

}  // namespace telmor::platform

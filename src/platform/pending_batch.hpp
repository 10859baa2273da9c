#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/host.hpp"
#include "ui/page_mirror.hpp"

namespace telmor::platform {

// What waits for the page while it applies a batch. However many batches come meanwhile (one
// per streamed chunk, each with a whole block's markup), it holds at most one pending update per
// element and target: a later text, markup, attribute, property or style for the same target
// replaces the one waiting, unless an operation in between could make the earlier one matter
// (the node created, moved, removed or listened to; for markup, which drops the element's
// children, any node created, moved or removed). Creations, moves and removals keep their order.
//
// It holds no values: what an update sets is read, when the batch goes, from the mirror of what
// the page will show (the mirror has applied everything queued by then), so its bytes do not
// grow with the markup. An update whose target the mirror no longer holds goes nowhere: a later
// operation queued here removed it.
class PendingBatch {
  public:
    void add(const ui::MutationBatch& batch);
    bool empty() const { return live_ == 0; }
    // Operations waiting, and the bytes they hold (the operations and their names).
    std::size_t size() const { return live_; }
    std::size_t bytes() const { return bytes_; }

    // The operations in order with their values as `shown` holds them now; empties the queue.
    ui::MutationBatch take(const ui::PageMirror& shown);
    void clear();

  private:
    struct Target {
        ui::NodeId node = 0;
        std::uint8_t kind = 0;
        std::string name;
        friend bool operator==(const Target&, const Target&) = default;
    };
    struct TargetHash {
        std::size_t operator()(const Target& t) const;
    };
    struct Waiting {
        ui::Mutation op;
        bool live = true;
    };

    void add_one(const ui::Mutation& m);
    void drop(std::size_t at);
    void compact();

    std::vector<Waiting> ops_;
    std::size_t live_ = 0;
    std::size_t bytes_ = 0;
    // The last update of each target, and per node the last operation after which an earlier
    // update of it may matter; all as positions in ops_.
    std::unordered_map<Target, std::size_t, TargetHash> last_;
    std::unordered_map<ui::NodeId, std::size_t> barrier_;
    // One past the last creation, move or removal: markup set before it stays.
    std::size_t structural_ = static_cast<std::size_t>(-1);
};

}  // namespace telmor::platform

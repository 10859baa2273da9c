#pragma once

#include <cstdint>
#include <unordered_map>

#include "base/json.hpp"
#include "ui/host.hpp"

namespace telmor::platform {

// Which of a field's inputs the program had seen when it set the field's value. The page numbers
// its input events; a value written in answer to an older input than the field's last one (the
// user typed on while the program caught up) is dropped there, since written over the newer text
// it would lose the keys typed since. The program's answer to the last input follows anyway.
class InputOrder {
  public:
    // An event from the page: an input's number is noted for its field.
    void event_seen(const ui::DomEvent& event);
    // A batch applied to the page's mirror: each value it sets answers the field's last input
    // seen so far (everything seen has been handled by the time the program renders).
    void values_set(const ui::MutationBatch& batch);
    // The JSON of a batch about to go to the page: each value write carries the number of the
    // input it answers.
    void number(Json& ops) const;
    // A new page numbers its inputs afresh.
    void clear();

  private:
    std::unordered_map<ui::NodeId, std::uint64_t> seen_;
    std::unordered_map<ui::NodeId, std::uint64_t> answered_;
};

}  // namespace telmor::platform

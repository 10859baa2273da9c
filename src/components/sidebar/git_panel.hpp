#pragma once

#include "ui/element.hpp"

namespace telmor::components {

// The sidebar's git panel: the working tree's changes at the effective path, staged first, with
// stage, unstage, commit, pull, fetch and push. Reads AppContext; opens no tab itself beyond
// the context panel's rule.
ui::Element GitChanges();

}  // namespace telmor::components

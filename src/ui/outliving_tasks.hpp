#pragma once

#include <utility>

#include "ui/scope.hpp"

namespace telmor::ui {

// A scope that outlives the views below it, provided as a context by the component that owns
// it. A view hands it work that must finish even when the view itself goes away meanwhile
// (a save whose success replaces the view): tasks spawned on the view's own scope would be
// cancelled with it.
struct OutlivingTasks {
    ScopeHandle owner;

    template <typename F>
    void spawn(F body) const {
        owner.spawn(std::move(body));
    }
};

}  // namespace telmor::ui

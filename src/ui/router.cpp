#include "ui/router.hpp"

namespace telmor::ui {

namespace detail {
Element outlet_view() {
    // Taken once from above: this outlet provides the next level to outlets below it, and a
    // later lookup would find that one first.
    const auto& above = use_hook([] { return use_context<OutletContext>(); });
    const auto level = above.level + 1;
    provide_context(OutletContext{above.render_level, level});
    return above.render_level(level);
}
}  // namespace detail

Element outlet() {
    return component(&detail::outlet_view);
}

}  // namespace telmor::ui

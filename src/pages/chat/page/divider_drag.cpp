/*
 * Lets the user drag a split's divider. A browser script resizes the two panes itself while the
 * mouse button is held, and a polling task reads the final ratio every 200 ms and writes it into
 * the layout once. start_divider_drag numbers each drag, runs the drag script, then polls with
 * divider_poll_script until the record is done. read_drag_poll turns each answer into "goes on" or
 * "ended", and store_drag_ratio checks that the split still matches before setting the ratio. A
 * failed first script or a final answer without a ratio ends the task without changing the layout.
 */
#include "pages/chat/page/divider_drag.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/runtime/timers.hpp"
#include "pages/chat/timeline/clipboard_script.hpp"
#include "ui/ui.hpp"

namespace telmor::pages {
namespace {

// The final ratio reaches the layout up to this long after the release, plus the time of the
// script call.
constexpr auto poll_interval = std::chrono::milliseconds(200);

std::uint64_t next_drag_number() {
    // UI thread only, like every caller.
    static std::uint64_t counter = 0;
    // Numbers start at 1 and keep rising for the life of the program, so each drag gets its own
    // key in window.__telmor_drags.
    return ++counter;
}

}  // namespace

std::string split_container_id(std::string_view path) {
    // An empty path gives "split-root"; a path "01" gives "split-01".
    return "split-" + (path.empty() ? std::string("root") : std::string(path));
}

// The script sizes children 0 and 2 of the container and skips index 1. The ratio is clamped to
// 0.1–0.9, and each side gets its percentage minus 1px. For example, a pointer 300px into a
// 1000px-wide row gives 30% and 70%.
std::string divider_drag_script(std::string_view container_id, bool vertical, std::uint64_t drag) {
    const std::string id = js_string_literal(container_id);
    // The drag number is the key of this drag's record, which is reset to an empty ratio on every
    // press.
    const std::string key = std::to_string(drag);
    // While the button is held the body carries data-pane-drag: the stylesheet then keeps the
    // timelines from being scrolling layers, whose resize on every move cost more than a frame.
    return "const c = document.getElementById(" + id +
           ");\n"
           "if (!c) return null;\n"
           "const first = c.children[0], second = c.children[2];\n"
           "const vertical = " +
           (vertical ? "true" : "false") +
           ";\n"
           "const drags = window.__telmor_drags || (window.__telmor_drags = {});\n"
           "const record = drags[" +
           key +
           "] = {ratio: null, done: false};\n"
           "document.body.style.cursor = vertical ? 'row-resize' : 'col-resize';\n"
           "document.body.style.userSelect = 'none';\n"
           "document.body.setAttribute('data-pane-drag', '');\n"
           "const move = (e) => {\n"
           // A release the script missed (it arrived before the script ran) ends the drag.
           "  if ((e.buttons & 1) === 0) { up(); return; }\n"
           "  const box = c.getBoundingClientRect();\n"
           "  let ratio = vertical ? (e.clientY - box.top) / box.height\n"
           "                       : (e.clientX - box.left) / box.width;\n"
           "  if (!Number.isFinite(ratio)) return;\n"
           "  ratio = Math.min(0.9, Math.max(0.1, ratio));\n"
           "  first.style.flex = '0 0 calc(' + ratio * 100 + '% - 1px)';\n"
           "  second.style.flex = '0 0 calc(' + (1 - ratio) * 100 + '% - 1px)';\n"
           "  record.ratio = ratio;\n"
           "};\n"
           "function up() {\n"
           "  document.removeEventListener('mousemove', move);\n"
           "  document.removeEventListener('mouseup', up);\n"
           "  document.body.style.cursor = '';\n"
           "  document.body.style.userSelect = '';\n"
           "  document.body.removeAttribute('data-pane-drag');\n"
           "  record.done = true;\n"
           "}\n"
           "document.addEventListener('mousemove', move);\n"
           "document.addEventListener('mouseup', up);\n"
           "return null;";
}

std::string divider_poll_script(std::uint64_t drag) {
    const std::string key = std::to_string(drag);
    // The record is deleted the first time it is read as done, so a later poll for the same drag
    // gets null.
    return "const drags = window.__telmor_drags || {};\n"
           "const record = drags[" +
           key +
           "];\n"
           "if (!record) return null;\n"
           "if (!record.done) return 'dragging';\n"
           "delete drags[" +
           key +
           "];\n"
           "return record.ratio;";
}

std::variant<DragGoesOn, DragEnded> read_drag_poll(const ui::ScriptResult& answer) {
    // A failed call counts as an end with no ratio, which stops the poll task.
    if (!answer.ok)
        return DragEnded{};
    if (answer.value.is_string() && answer.value.get_ref<const std::string&>() == "dragging")
        return DragGoesOn{};
    // Null, meaning the pointer never moved or the record is already gone, lands here and keeps
    // the current ratio.
    if (!answer.value.is_number())
        return DragEnded{};
    const float ratio = static_cast<float>(answer.value.get<double>());
    if (!std::isfinite(ratio))
        return DragEnded{};
    // The ratio is clamped again to the tree's own split range, which the script's 0.1–0.9 bounds
    // need not match.
    return DragEnded{std::clamp(ratio, pane_grid::min_split_ratio, pane_grid::max_split_ratio)};
}

bool store_drag_ratio(pane_grid::PaneNode& layout, const DraggedSplit& split, float ratio) {
    const auto* now = layout.split_at(split.path);
    // The path, the direction and the first child's leading pane must all still match. A tree
    // reshaped during the drag fails this check, and the ratio is dropped.
    if (now == nullptr || now->direction != split.direction ||
        now->first().leading_pane() != split.leading_pane)
        return false;
    return layout.set_ratio_at(split.path, ratio);
}

void start_divider_drag(ui::Signal<pane_grid::PaneNode> layout, DraggedSplit split) {
    const auto page = ui::use_page();
    const std::uint64_t drag = next_drag_number();
    // Column splits stack their panes, so the script measures along Y.
    const bool vertical = split.direction == pane_grid::SplitDirection::Column;
    auto script = divider_drag_script(split_container_id(split.path), vertical, drag);
    // The task owns copies of the page, the layout signal, the split and the script. The drag
    // script must run successfully before any poll.
    ui::spawn([page, layout, split = std::move(split), drag,
               script = std::move(script)]() -> rt::Task<void> {
        auto started = co_await page.eval(script);
        if (!started.ok)
            co_return;
        const std::string poll = divider_poll_script(drag);
        for (;;) {
            co_await rt::sleep_for(poll_interval);
            auto answer = co_await page.eval(poll);
            auto reading = read_drag_poll(answer);
            if (std::holds_alternative<DragGoesOn>(reading))
                continue;
            const auto ratio = std::get<DragEnded>(reading).ratio;
            if (!ratio)
                co_return;
            // The layout is read at the end rather than at the press, so changes made during the
            // drag are kept and only this split's ratio changes.
            auto tree = layout.peek();
            if (store_drag_ratio(tree, split, *ratio))
                layout.set(std::move(tree));
            co_return;
        }
    });
}

}  // namespace telmor::pages

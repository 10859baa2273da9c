#include "components/context_panel/file_views.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/load_generation.hpp"
#include "base/log/logger.hpp"
#include "chat/state/contexts.hpp"
#include "components/context_panel/file_load.hpp"
#include "components/context_panel/record/render_artifact.hpp"
#include "components/context_panel/text/file_text.hpp"
#include "components/context_panel/text/line_highlighter.hpp"
#include "components/name/name_text.hpp"
#include "ui/hooks.hpp"
#include "ui/page.hpp"
#include "util/markdown.hpp"
#include "util/row_copy.hpp"
#include "util/row_window.hpp"

namespace telmor::components {
namespace {

constexpr const char* kTarget = "telmor::context_panel::file_views";

// A view's loaded text, already in the form it draws: rows of HTML for code and diffs, one HTML
// text for Markdown. Converted once per load, not on every drawing.
struct FileState {
    ui::Signal<std::vector<std::string>> rows;   // code: highlighted lines; diff: unused
    ui::Signal<std::vector<std::string>> lines;  // code and diff: the lines as text, for copy
    ui::Signal<std::vector<DiffRow>> diff_rows;
    ui::Signal<std::vector<std::string>> html;  // Markdown: the blocks
    ui::Signal<bool> loading;
    ui::Signal<std::optional<std::string>> error;
};

void apply_text(FileKind kind, const FileState& state, const std::string& path,
                const std::string& text) {
    const auto extension = file_extension(path);
    switch (kind) {
        case FileKind::Code: {
            auto lines = split_lines(text);
            std::vector<std::string> rows;
            rows.reserve(lines.size());
            for (const auto& line : lines)
                rows.push_back(highlight_line(line, extension));
            state.rows.set(std::move(rows));
            state.lines.set(std::move(lines));
            break;
        }
        case FileKind::Diff: {
            auto lines = split_lines(text);
            std::vector<DiffRow> rows;
            rows.reserve(lines.size());
            for (const auto& line : lines)
                rows.push_back(diff_row(line, extension));
            state.diff_rows.set(std::move(rows));
            state.lines.set(std::move(lines));
            break;
        }
        case FileKind::Markdown:
            state.html.set(util::md_to_html_blocks(text));
            break;
    }
}

FileState use_file_load(FileKind kind, const std::string& path) {
    FileState state{
        ui::use_signal(std::vector<std::string>{}),
        ui::use_signal(std::vector<std::string>{}),
        ui::use_signal(std::vector<DiffRow>{}),
        ui::use_signal(std::vector<std::string>{}),
        ui::use_signal(true),
        ui::use_signal(std::optional<std::string>{}),
    };
    auto path_signal = ui::use_latest(path);
    auto generations = ui::use_hook([] { return std::make_shared<LoadGeneration>(); });
    auto app = ui::use_context<chat::AppContext>();
    ui::use_effect([kind, state, path_signal, generations, app] {
        auto client = app.client.read();
        auto relative = path_signal.read();
        auto request = file_request(kind, relative, app.effective_path());
        const auto generation = generations->begin();
        state.loading.set(true);
        state.error.set(std::nullopt);
        ui::spawn([kind, state, generations, generation, client = std::move(client),
                   relative = std::move(relative),
                   request = std::move(request)]() -> rt::Task<void> {
            auto answer = co_await client.action(request.action, request.params);
            if (!generations->is_current(generation)) {
                LOG_DEBUG(kTarget, "Dropped the reply of a superseded load",
                          log::field("path", relative));
                co_return;  // a newer load owns the view
            }
            auto outcome = file_outcome(kind, request, answer);
            if (outcome.text)
                apply_text(kind, state, relative, *outcome.text);
            state.error.set(std::move(outcome.error));
            state.loading.set(false);
        });
    });
    return state;
}

// A view's header: the file's path from the agent, the whole of it also on hover.
ui::Element path_label(const char* cls, const std::string& path) {
    return ui::span().cls(cls).attr("title", name_title(path)).child(name_text(path));
}

// Loading, then the error, then the view's own content.
std::optional<ui::Element> status_view(const FileState& state) {
    if (state.loading.read())
        return ui::div().cls("ctx-code-loading").text("Loading...");
    if (const auto& error = state.error.read())
        return ui::div().cls("ctx-code-error").text(*error);
    return std::nullopt;
}

// Rows are placed by this height (CSS px); the stylesheet gives every row exactly this height
// through the variable set on the content.
constexpr double row_height_px = 18;
// Rows kept beyond each edge of the view, so a scroll of up to this many rows needs no render.
constexpr std::size_t overscan_rows = 60;
// Until the content has reported its size.
constexpr double default_view_px = 900;

// Where the content is scrolled, and which rows the page holds for it.
struct RowWindow {
    util::RowView view{0, default_view_px};
    util::RowRange shown;
    std::size_t count = 0;  // rows at the last render
};

struct RowWindowHooks {
    std::shared_ptr<RowWindow> window;
    ui::Signal<util::RowRange> moved;  // set when a scroll needs other rows
    ui::ScopeHandle owner;
};

RowWindowHooks use_row_window() {
    return {ui::use_hook([] { return std::make_shared<RowWindow>(); }),
            ui::use_signal(util::RowRange{}), ui::this_scope()};
}

using ViewFollower = std::function<void(double top, double height)>;

// The first window assumes a default height; the view may be taller.
rt::Task<void> measure_view(ui::ElementHandle content, ViewFollower follow) {
    auto answer = co_await content.measure();
    if (!answer.ok)
        co_return;
    if (auto geometry = ui::ElementGeometry::from_json(answer.value))
        follow(geometry->scroll_top, geometry->client_height);
}

// The scrolled content of a code or diff view: follows the view's scroll position and size.
ui::Element scrolled_content(ui::Element content, const RowWindowHooks& hooks) {
    ViewFollower follow = [window = hooks.window, moved = hooks.moved](double top, double height) {
        window->view = {top, height > 0 ? height : window->view.height};
        const auto next = util::next_row_range(window->shown, window->count, row_height_px,
                                               window->view, overscan_rows);
        if (next != window->shown)
            moved.set(next);
    };
    return std::move(content)
        .style("--ctx-row-height", std::to_string(static_cast<int>(row_height_px)) + "px")
        .on("scroll", [follow](ui::Event& e) { follow(e.scroll_top(), e.client_height()); })
        .on_mounted([follow, owner = hooks.owner](ui::ElementHandle handle) {
            owner.spawn([follow, handle] { return measure_view(handle, follow); });
        });
}

std::string px(std::size_t rows) {
    return std::to_string(rows * static_cast<std::size_t>(row_height_px)) + "px";
}

// The page holds only the rows near the view; a spacer above and one below stand in for the
// others, so the scroll height, each row's place and its line number are those of the whole
// file. `row(i)` draws row i.
// Copy gives every selected line, also those the page does not hold: the page marks the
// content as a list of `count` rows and names the selected ones in a 'copy' event.
ui::Element copies_lines(ui::Element content, ui::Signal<std::vector<std::string>> lines,
                         std::size_t count) {
    return std::move(content)
        .attr("data-rows", std::to_string(count))
        .on("copy", [lines, page = ui::use_page()](ui::Event& e) {
            auto selection = util::RowSelection::from_json(e.detail());
            if (!selection)
                return;
            const auto& all = lines.peek();
            // The page shows an empty line as a no-break space.
            if (selection->first < all.size() && all[selection->first].empty())
                selection->first_tail.reset();
            if (selection->last < all.size() && all[selection->last].empty())
                selection->last_head.reset();
            auto text = util::selected_rows_text(
                *selection, all.size(), [&all](std::size_t i) { return all[i]; }, "\n");
            e.prevent_default();
            ui::spawn([page, script = util::clipboard_write_script(text)]() -> rt::Task<void> {
                co_await page.eval(script);
            });
        });
}

template <typename Row>
std::vector<ui::Element> windowed_rows(const RowWindowHooks& hooks, std::size_t count, Row row) {
    auto& window = *hooks.window;
    hooks.moved.read();
    window.count = count;
    window.shown =
        util::next_row_range(window.shown, count, row_height_px, window.view, overscan_rows);
    const auto shown = window.shown;
    std::vector<ui::Element> children;
    children.reserve(shown.size() + 2);
    children.push_back(ui::div().cls("ctx-code-spacer").style("height", px(shown.first)));
    for (std::size_t i = shown.first; i < shown.last; ++i)
        children.push_back(row(i).attr("data-row", std::to_string(i)).key(fmt::format("r{}", i)));
    children.push_back(ui::div().cls("ctx-code-spacer").style("height", px(count - shown.last)));
    return children;
}

}  // namespace

ui::Element CodeFileView(const FileViewProps& props) {
    auto state = use_file_load(FileKind::Code, props.path);
    const auto& rows = state.rows.read();
    auto window = use_row_window();
    auto content = scrolled_content(ui::div().cls("ctx-code-content"), window);
    if (auto status = status_view(state)) {
        content.child(std::move(*status));
    } else {
        content = copies_lines(std::move(content), state.lines, rows.size());
        content.children(windowed_rows(window, rows.size(), [&rows](std::size_t i) {
            return ui::div()
                .cls("ctx-code-line")
                .child(ui::span().cls("ctx-code-ln").text(std::to_string(i + 1)))
                .child(
                    ui::pre().cls("ctx-code-text").attr("data-row-text", "").inner_html(rows[i]));
        }));
    }
    return ui::div()
        .cls("ctx-code")
        .child(
            ui::div()
                .cls("ctx-code-header")
                .child(path_label("ctx-code-path", props.path))
                .child(
                    ui::span().cls("ctx-code-meta").text(std::to_string(rows.size()) + " lines")))
        .child(std::move(content));
}

ui::Element DiffFileView(const FileViewProps& props) {
    auto state = use_file_load(FileKind::Diff, props.path);
    auto window = use_row_window();
    auto content = scrolled_content(ui::div().cls("ctx-diff-content"), window);
    if (auto status = status_view(state)) {
        content.child(std::move(*status));
    } else if (const auto& rows = state.diff_rows.read(); rows.empty()) {
        content.child(ui::div().cls("ctx-code-loading").text("No changes"));
    } else {
        content = copies_lines(std::move(content), state.lines, rows.size());
        content.children(windowed_rows(window, rows.size(), [&rows](std::size_t i) {
            return ui::div()
                .cls(rows[i].cls)
                .child(ui::pre().cls("ctx-diff-text").inner_html(rows[i].html));
        }));
    }
    return ui::div()
        .cls("ctx-diff")
        .child(ui::div().cls("ctx-diff-header").child(path_label("ctx-diff-path", props.path)))
        .child(std::move(content));
}

ui::Element MarkdownPreviewView(const FileViewProps& props) {
    auto state = use_file_load(FileKind::Markdown, props.path);
    auto content = ui::div().cls("ctx-md-content");
    if (auto status = status_view(state))
        content.child(std::move(*status));
    else
        content.child(markdown_document("markdown-body", state.html.read()));
    return ui::div()
        .cls("ctx-md")
        .child(ui::div().cls("ctx-md-header").child(path_label("ctx-code-path", props.path)))
        .child(std::move(content));
}

}  // namespace telmor::components

#include "components/context_panel/file_views.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/log/logger.hpp"
#include "chat/state/contexts.hpp"
#include "components/context_panel/file_load.hpp"
#include "components/context_panel/text/file_text.hpp"
#include "components/context_panel/text/line_highlighter.hpp"
#include "components/context_panel/use_latest.hpp"
#include "ui/hooks.hpp"
#include "util/markdown.hpp"

namespace telmor::components {
namespace {

constexpr const char* kTarget = "telmor::context_panel::file_views";

// A view's loaded text, already in the form it draws: rows of HTML for code and diffs, one HTML
// text for Markdown. Converted once per load, not on every drawing.
struct FileState {
    ui::Signal<std::vector<std::string>> rows;  // code: highlighted lines; diff: unused
    ui::Signal<std::vector<DiffRow>> diff_rows;
    ui::Signal<std::string> html;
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
            break;
        }
        case FileKind::Diff: {
            auto lines = split_lines(text);
            std::vector<DiffRow> rows;
            rows.reserve(lines.size());
            for (const auto& line : lines)
                rows.push_back(diff_row(line, extension));
            state.diff_rows.set(std::move(rows));
            break;
        }
        case FileKind::Markdown:
            state.html.set(util::md_to_html(text));
            break;
    }
}

FileState use_file_load(FileKind kind, const std::string& path) {
    FileState state{
        ui::use_signal(std::vector<std::string>{}),
        ui::use_signal(std::vector<DiffRow>{}),
        ui::use_signal(std::string()),
        ui::use_signal(true),
        ui::use_signal(std::optional<std::string>{}),
    };
    auto path_signal = use_latest(path);
    auto generations = ui::use_hook([] { return std::make_shared<LoadGenerations>(); });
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
            if (!generations->current(generation)) {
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

// Loading, then the error, then the view's own content.
std::optional<ui::Element> status_view(const FileState& state) {
    if (state.loading.read())
        return ui::div().cls("ctx-code-loading").text("Loading...");
    if (const auto& error = state.error.read())
        return ui::div().cls("ctx-code-error").text(*error);
    return std::nullopt;
}

// Rows in blocks of this many: the page skips laying out and painting a block out of view; doing
// that row by row costs more than it saves, a block of rows is cheap to hold back.
constexpr std::size_t block_rows = 250;

// Groups rows into blocks; a block out of view keeps the height its rows would take (each row is
// one line of 1.5em) so the scrollbar and the scroll position stay right.
std::vector<ui::Element> in_blocks(std::vector<ui::Element> rows) {
    std::vector<ui::Element> blocks;
    blocks.reserve(rows.size() / block_rows + 1);
    for (std::size_t start = 0; start < rows.size(); start += block_rows) {
        const auto end = std::min(rows.size(), start + block_rows);
        std::vector<ui::Element> part(
            std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(start)),
            std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(end)));
        blocks.push_back(
            ui::div()
                .cls("ctx-code-block")
                .style("contain-intrinsic-height", "auto " + std::to_string((end - start) * 3 / 2) +
                                                       ((end - start) % 2 ? ".5em" : "em"))
                .children(std::move(part)));
    }
    return blocks;
}

}  // namespace

ui::Element CodeFileView(const FileViewProps& props) {
    auto state = use_file_load(FileKind::Code, props.path);
    const auto& rows = state.rows.read();
    auto content = ui::div().cls("ctx-code-content");
    if (auto status = status_view(state)) {
        content.child(std::move(*status));
    } else {
        std::vector<ui::Element> lines;
        lines.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            lines.push_back(ui::div()
                                .cls("ctx-code-line")
                                .child(ui::span().cls("ctx-code-ln").text(std::to_string(i + 1)))
                                .child(ui::pre().cls("ctx-code-text").inner_html(rows[i])));
        }
        content.children(in_blocks(std::move(lines)));
    }
    return ui::div()
        .cls("ctx-code")
        .child(
            ui::div()
                .cls("ctx-code-header")
                .child(ui::span().cls("ctx-code-path").attr("title", props.path).text(props.path))
                .child(
                    ui::span().cls("ctx-code-meta").text(std::to_string(rows.size()) + " lines")))
        .child(std::move(content));
}

ui::Element DiffFileView(const FileViewProps& props) {
    auto state = use_file_load(FileKind::Diff, props.path);
    auto content = ui::div().cls("ctx-diff-content");
    if (auto status = status_view(state)) {
        content.child(std::move(*status));
    } else if (const auto& rows = state.diff_rows.read(); rows.empty()) {
        content.child(ui::div().cls("ctx-code-loading").text("No changes"));
    } else {
        std::vector<ui::Element> lines;
        lines.reserve(rows.size());
        for (const auto& row : rows)
            lines.push_back(
                ui::div().cls(row.cls).child(ui::pre().cls("ctx-diff-text").inner_html(row.html)));
        content.children(in_blocks(std::move(lines)));
    }
    return ui::div()
        .cls("ctx-diff")
        .child(ui::div()
                   .cls("ctx-diff-header")
                   .child(ui::span().cls("ctx-diff-path").text(props.path)))
        .child(std::move(content));
}

ui::Element MarkdownPreviewView(const FileViewProps& props) {
    auto state = use_file_load(FileKind::Markdown, props.path);
    auto content = ui::div().cls("ctx-md-content");
    if (auto status = status_view(state))
        content.child(std::move(*status));
    else
        content.child(ui::div().cls("markdown-body").inner_html(state.html.read()));
    return ui::div()
        .cls("ctx-md")
        .child(
            ui::div()
                .cls("ctx-md-header")
                .child(ui::span().cls("ctx-code-path").attr("title", props.path).text(props.path)))
        .child(std::move(content));
}

}  // namespace telmor::components

/*
 * Loads and shows one agent record. record_request maps a kind and id to a show action and its
 * parameters. ArtifactViewPanel runs that action in an effect that reads the latest (kind, id)
 * pair, writes the answer into record, loading and error signals, and renders from them. A load
 * generation ties each answer to the load that asked for it, so an answer arriving after a newer
 * load began is dropped.
 */
#include "components/context_panel/artifact_view_panel.hpp"

#include <memory>
#include <utility>

#include "base/load_generation.hpp"
#include "chat/state/contexts.hpp"
#include "components/context_panel/record/render_artifact.hpp"
#include "ui/hooks.hpp"

namespace telmor::components {

std::optional<RecordRequest> record_request(const std::string& kind, const std::string& id) {
    // Builds the parameters with the id under the one key each action expects; problems and
    // features take it under "id".
    const auto one = [&](const char* key) {
        Json params = Json::object();
        params[key] = id;
        return params;
    };
    if (kind == "issue")
        return RecordRequest{"telmor.issues.show", one("issue")};
    if (kind == "document")
        return RecordRequest{"telmor.documents.show", one("document")};
    if (kind == "problem")
        return RecordRequest{"telmor.problems.show", one("id")};
    if (kind == "feature")
        return RecordRequest{"telmor.features.show", one("id")};
    // Any other kind, an empty one included, gets no request, which the panel shows as an unknown
    // artifact type.
    return std::nullopt;
}

ui::Element ArtifactViewPanel(const ArtifactViewPanelProps& props) {
    auto record = ui::use_signal(std::optional<Json>{});
    auto loading = ui::use_signal(true);
    auto error = ui::use_signal(std::optional<std::string>{});
    auto key = ui::use_latest(std::make_pair(props.kind, props.id));
    auto generations = ui::use_hook([] { return std::make_shared<LoadGeneration>(); });
    auto app = ui::use_context<chat::AppContext>();

    ui::use_effect([app, key, record, loading, error, generations] {
        auto client = app.client.read();
        const auto [kind, id] = key.read();
        // Begun before the spawn so this load is the current one and any earlier load still in
        // flight finds itself stale.
        const auto generation = generations->begin();
        loading.set(true);
        error.set(std::nullopt);
        auto request = record_request(kind, id);
        if (!request) {
            error.set("Unknown artifact type: " + kind);
            loading.set(false);
            return;
        }
        ui::spawn([client = std::move(client), request = std::move(*request), record, loading,
                   error, generations, generation]() -> rt::Task<void> {
            auto answer = co_await client.action(request.action, request.params);
            if (!generations->is_current(generation))
                co_return;  // a newer load owns the view
            // A failed call, a refusal and a success each end loading; a refusal without a message
            // shows "Unknown error".
            if (!answer) {
                error.set(answer.error());
            } else if (answer->success) {
                record.set(answer->data);
            } else {
                error.set(answer->error.value_or("Unknown error"));
            }
            loading.set(false);
        });
    });

    auto body = ui::div().cls("ctx-artifact-body");
    // Loading hides everything else, so a record kept from the previous load never shows during a
    // new one; an error comes next, and a successful answer without data shows "No data".
    if (loading.read())
        body.child(ui::div().cls("ctx-code-loading").text("Loading..."));
    else if (const auto& failure = error.read())
        body.child(ui::div().cls("ctx-code-error").text(*failure));
    else if (const auto& shown = record.read(); !shown)
        body.child(ui::div().cls("ctx-code-error").text("No data"));
    else
        body.child(render_artifact(props.kind, *shown));
    return ui::div()
        .cls("ctx-artifact")
        .child(ui::div()
                   .cls("ctx-artifact-header")
                   .child(ui::span().cls("ctx-artifact-type").text(props.kind))
                   .child(ui::span().cls("ctx-artifact-id").text(props.id)))
        .child(std::move(body));
}

}  // namespace telmor::components

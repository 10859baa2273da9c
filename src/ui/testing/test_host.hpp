#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/host.hpp"
#include "ui/testing/test_dom.hpp"

namespace telmor::ui::testing {

struct RecordedElementCall {
    NodeId node = 0;
    ElementOp op{};
    Json args;
};

// The host of component tests: applies batches to a TestDom, answers scripts and element calls
// through handlers the test sets (asynchronously, like the page), and records what it was
// asked. Needs a UI loop (TestUi provides one).
class TestHost final : public Host {
  public:
    using ScriptHandler = std::function<ScriptResult(const std::string& script)>;
    using ElementCallHandler = std::function<ScriptResult(const RecordedElementCall& call)>;

    void apply(const MutationBatch& batch) override;
    void set_event_sink(EventSink sink) override { sink_ = std::move(sink); }
    void evaluate(std::string script, ResultCallback done) override;
    void element_call(NodeId node, ElementOp op, Json args, ResultCallback done) override;
    void add_head_element(HeadElement element) override { heads_.push_back(std::move(element)); }
    void start_window_drag() override { ++window_drags_; }
    void toggle_maximized() override { ++maximize_toggles_; }
    void choose_files(std::string title, bool several, ResultCallback done) override;

    // Sees every batch after the page has applied it.
    void on_apply(std::function<void(const MutationBatch&)> observer) {
        apply_observer_ = std::move(observer);
    }

    // Delivers an event as the page would: to the sink, synchronously. No sink: nothing.
    EventOutcome deliver(const DomEvent& event);

    // Answers every script (default: a failure "no script handler"). Set before the script runs.
    void on_script(ScriptHandler handler) { script_handler_ = std::move(handler); }
    // Answers element calls (default: success with null; Measure with zeros). An id the page
    // does not hold always answers a failure.
    void on_element_call(ElementCallHandler handler) { element_handler_ = std::move(handler); }

    // Answers the file dialog: the chosen paths, or nothing for a cancel (the default).
    using FilesHandler = std::function<std::optional<std::vector<std::string>>(
        const std::string& title, bool several)>;
    void on_choose_files(FilesHandler handler) { files_handler_ = std::move(handler); }
    int file_dialogs() const { return file_dialogs_; }

    TestDom& dom() { return dom_; }
    const TestDom& dom() const { return dom_; }
    const std::vector<std::string>& scripts() const { return scripts_; }
    const std::vector<RecordedElementCall>& element_calls() const { return element_calls_; }
    const std::vector<HeadElement>& head_elements() const { return heads_; }
    int window_drags() const { return window_drags_; }
    int maximize_toggles() const { return maximize_toggles_; }
    // Batches applied so far, and the last one.
    size_t batches() const { return batches_; }
    const MutationBatch& last_batch() const { return last_batch_; }

  private:
    TestDom dom_;
    EventSink sink_;
    std::function<void(const MutationBatch&)> apply_observer_;
    ScriptHandler script_handler_;
    ElementCallHandler element_handler_;
    FilesHandler files_handler_;
    int file_dialogs_ = 0;
    std::vector<std::string> scripts_;
    std::vector<RecordedElementCall> element_calls_;
    std::vector<HeadElement> heads_;
    int window_drags_ = 0;
    int maximize_toggles_ = 0;
    size_t batches_ = 0;
    MutationBatch last_batch_;
};

}  // namespace telmor::ui::testing

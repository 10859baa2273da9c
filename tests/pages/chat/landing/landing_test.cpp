// The landing view on the test host against the dev agent: the overview, the trees, the lists
// with filter, order and pages, the record detail, and the starts of new sessions and record
// chats, with the faults each guards against.
#include <gtest/gtest.h>

#include "api/ws_connection.hpp"
#include "pages/chat/landing/landing_fixture.hpp"
#include "support/agent_test.hpp"

namespace telmor::pages {
namespace {

using namespace ui::testing;
using namespace std::chrono_literals;
using testing::LandingSetup;

// Formats a time point as a UTC ISO-8601 string to the whole second, with a trailing Z. The
// duration_cast drops the sub-second part, so the scripted records' times line up with the
// injected clock to the second. The output is 20 characters, which fits the 32-byte buffer.
std::string iso(std::chrono::system_clock::time_point t) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch());
    std::time_t tt = static_cast<std::time_t>(secs.count());
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Fixture for every landing test. It mounts LandingHost on a TestUi against the agent that
// AgentTest provides. Its helpers script, hold, release and read back the agent's requests through
// the agent's /control endpoints. It reaches the contexts that the host writes into the shared
// setup.
class LandingTest : public test::AgentTest {
  protected:
    // Points the client at the local agent and takes the first listed project's id. Later create
    // requests are checked against that id. If any assertion fails, the method returns early with
    // project_id unset.
    void SetUpWithAgent() override {
        setup->client = api::AgentClient::local();
        auto listed =
            test::run_task(ui.loop(), setup->client.action("telmor.project.list", Json::object()));
        // Three checks in order: the task finished, its result is not an error, and the reply
        // carries data. Only then is the reply's data indexed.
        ASSERT_TRUE(listed && *listed && listed->value().data);
        setup->project_id = listed->value().data->at("projects").at(0).at("id").get<std::string>();
        // Every script the view asks the host to run succeeds with a null result, so nothing in
        // these tests depends on script output.
        ui.host().on_script([](const std::string&) { return ui::ScriptResult::success(nullptr); });
    }
    // Unmounting and draining first lets pending work end while the setup and agent are still
    // alive. That includes the tasks kept in the host's OutlivingTasks scope.
    void TearDown() override { ui.unmount_and_drain(); }

    // The host reads the same shared setup the fixture holds. Values set before mount, such as
    // project_id or now, are what the view sees.
    void mount() {
        ui.mount(ui::component(testing::LandingHost, testing::LandingHostProps{setup}));
        ui.settle();
    }
    // Returns false rather than failing when run_until gives up, so callers wrap it in
    // ASSERT_TRUE.
    bool wait_for(const Query& q) {
        return ui.run_until([&] { return ui.exists(q); });
    }
    // Texts of all matches in document order. Tests compare these to whole expected vectors, so
    // order matters.
    std::vector<std::string> texts(const Query& q) {
        std::vector<std::string> out;
        for (const auto& n : ui.find_all(q))
            out.push_back(n.text());
        return out;
    }
    // Queues a canned reply for one action at the agent. As used here, the reply may carry "hold"
    // (keep the answer back until released), "persist" (serve it for later calls too), "status"
    // and "body". Queued replies for one action are served in the order they were queued.
    void script(const std::string& action, Json reply) {
        agent->control("POST", "/control/replies", Json{{"action", action}, {"reply", reply}});
    }
    // Wraps data in the success body shape the view reads.
    static Json answer(Json data) { return Json{{"body", {{"success", true}, {"data", data}}}}; }
    // A count of 1 means the agent has received the request and is holding its answer. Tests use
    // this to act while a reply is known to be outstanding.
    bool held(const std::string& name) {
        return ui.run_until(
            [&] { return agent->control("GET", "/control/held")["held"].value(name, 0) == 1; });
    }
    // Lets the named held answer go out. This does not wait for it to arrive.
    void release(const std::string& name) {
        agent->control("POST", "/control/release", Json{{"hold", name}});
    }
    // A released answer that the view must drop: wait until the agent has sent it, then give
    // the loop time to take it in.
    void let_dropped_answer_arrive(const std::string& name) {
        release(name);
        ASSERT_TRUE(ui.run_until(
            [&] { return agent->control("GET", "/control/held")["held"].value(name, 0) == 0; }));
        // The hold count only shows the answer left the agent. The extra loop time lets the view
        // receive it, so a later absence check proves it was dropped and not merely late.
        ui.loop().run_for(300ms);
    }
    // Matches by prefix because list tabs carry their count, as in "Problems 3".
    void open_tab(const std::string& label) {
        for (const auto& tab : ui.find_all(by_class("vtab"))) {
            if (tab.text().starts_with(label)) {
                ui.click(tab);
                ui.settle();
                return;
            }
        }
        FAIL() << "no tab " << label;
    }
    // Parameters of every request the agent recorded for the action, oldest first.
    std::vector<Json> sent(const std::string& action) {
        return testing::recorded_params(*agent, action);
    }
    chat::ChatStore& store() { return *setup->store; }
    // Returns a pointer into the store's map, or nullptr when the session has no state. The
    // pointer is only read straight away, before the store changes again.
    const chat::SessionState* session_state(const std::string& id) {
        const auto& map = store().session_states.peek();
        auto it = map.find(id);
        return it == map.end() ? nullptr : &it->second.peek();
    }
    // The field is looked up again for the key press, since setting the value may re-render it.
    void type_and_enter(const std::string& text) {
        ui.set_value(ui.find(by_class("chat-input-field")), text);
        ui.press_key(ui.find(by_class("chat-input-field")), KeyPress{.key = "Enter"});
    }
    // An empty string means pane 1 still has no session, the case where the host shows EmptyPane.
    // "<closed>" means pane 1 is no longer in the layout.
    std::string pane_session() {
        const auto* s = setup->panes->pane_layout.peek().session_for_pane(1);
        return s ? *s : "<closed>";
    }

    TestUi ui;
    // Shared with the host through its props. The host fills app, panes and store on render, so
    // tests can drive and inspect the same contexts.
    std::shared_ptr<LandingSetup> setup = std::make_shared<LandingSetup>();
};

TEST_F(LandingTest, OverviewShowsTheProjectsCountsActivityAndTrees) {
    mount();
    // Five activity items, three tab counts and three tree nodes (two documents and one feature)
    // mark the Overview's fetches as all answered.
    ASSERT_TRUE(ui.run_until([&] { return ui.count(by_class("activity-title")) == 5; }));
    ASSERT_TRUE(wait_for(by_class("vtab-count")));
    ASSERT_TRUE(ui.run_until([&] { return ui.count(by_class("nav-tree-node")) == 3; }));
    EXPECT_EQ(ui.find(by_class("overview-greeting")).text(), "Good evening");
    EXPECT_EQ(ui.find(by_class("overview-sub")).text(), "demo");
    // Finished problems and issues are not counted as open.
    EXPECT_EQ(texts(by_class("stat-value")), (std::vector<std::string>{"3", "3", "3"}));
    EXPECT_EQ(texts(by_class("stat-label")),
              (std::vector<std::string>{"Open Problems", "Open Issues", "Ideas"}));
    EXPECT_EQ(texts(by_class("vtab")),
              (std::vector<std::string>{"Overview", "Problems 3", "Issues 3", "Ideas 3"}));
    EXPECT_TRUE(ui.find_all(by_class("vtab"))[0].has_class("active"));
    // The first three of each list (agent order: PRB-3, PRB-1, PRB-2 and ISS-1, ISS-4, ISS-2),
    // the five newest by their first time (raised, else created).
    std::vector<std::string> metas;
    // Keeps only the kind and id before the " ·" separator. The rest of the meta holds the status
    // and the age.
    for (const auto& m : texts(by_class("activity-meta")))
        metas.push_back(m.substr(0, m.find(" \u00B7")));
    EXPECT_EQ(metas, (std::vector<std::string>{"Problem PRB-3", "Issue ISS-4", "Issue ISS-1",
                                               "Problem PRB-1", "Issue ISS-2"}));
    EXPECT_EQ(ui.find_all(by_class("activity-meta"))[0].text(), "Problem PRB-3 \u00B7 Open");
    EXPECT_TRUE(ui.find_all(by_class("activity-item"))[0].children()[0].has_class("problem"));
    EXPECT_EQ(texts(by_class("nav-tree-label")),
              (std::vector<std::string>{"Documents", "Features"}));
    EXPECT_EQ(texts(by_class("nav-tree-text")),
              (std::vector<std::string>{"Architecture overview", "Release checklist",
                                        "FEAT-1 Command-line options"}));

    // The overview passes the project by name, and its two recent lists each ask for five records.
    EXPECT_EQ(sent("telmor.stats.artifacts"), (std::vector<Json>{Json{{"project", "demo"}}}));
    const Json five = {{"limit", 5}, {"project", "demo"}};
    EXPECT_EQ(sent("telmor.problems.list"), (std::vector<Json>{five}));
    EXPECT_EQ(sent("telmor.issues.list"), (std::vector<Json>{five}));
    const Json hundred = {{"limit", 100}, {"project", "demo"}};
    EXPECT_EQ(sent("telmor.documents.list"), (std::vector<Json>{hundred}));
    EXPECT_EQ(sent("telmor.features.list"), (std::vector<Json>{hundred}));

    // Another project: everything is fetched again, for it (it has no records).
    setup->app->active_project_name.set("");
    ui.settle();
    // The features list is waited on as the sign that the refetch has gone out. The checks below
    // then read the last recorded calls.
    ASSERT_TRUE(ui.run_until([&] { return sent("telmor.features.list").size() == 2; }));
    EXPECT_EQ(ui.find(by_class("overview-sub")).text(), "No project selected");
    EXPECT_EQ(sent("telmor.stats.artifacts").back(), Json::object());
    EXPECT_EQ(sent("telmor.documents.list").back(), (Json{{"limit", 100}}));
}

TEST_F(LandingTest, CountsOfZeroShowNoTabCountAndEmptyListsSayNoActivity) {
    // The stats reply has no ideas entry and zero problems. So only the Issues tab gets a count ("
    // 2", with its leading space), and the Ideas stat reads 0.
    script("telmor.stats.artifacts", answer({{"problems", 0}, {"issues", 2}}));
    script("telmor.problems.list", answer({{"problems", Json::array()}}));
    script("telmor.issues.list", answer({{"issues", Json::array()}}));
    mount();
    ASSERT_TRUE(wait_for(by_class("vtab-count")));
    EXPECT_EQ(texts(by_class("vtab-count")), std::vector<std::string>{" 2"});
    EXPECT_EQ(texts(by_class("stat-value")), (std::vector<std::string>{"0", "2", "0"}));
    EXPECT_EQ(texts(by_class("activity-meta")), std::vector<std::string>{"No recent activity"});
}

// A fixed list: times relative to the injected clock, two cases of one status, one record
// without a status, and 21 records in all.
Json scripted_problems(std::chrono::system_clock::time_point now) {
    // 21 records against the 20 rows a page shows, so page 2 holds exactly one.
    Json list = Json::array();
    // P-open has both times. It is ordered by its creation, 2h ago, and aged by its update, so its
    // meta reads "open · 5m ago".
    list.push_back({{"id", "P-open"},
                    {"title", "lower"},
                    {"status", "open"},
                    {"updated_at", iso(now - 5min)},
                    {"created_at", iso(now - 2h)}});
    // Same status as P-open except for case. Both cases must be offered and matched by the filter.
    list.push_back(
        {{"id", "P-Open"}, {"title", "upper"}, {"status", "Open"}, {"created_at", iso(now - 3h)}});
    // No status and the newest creation, 1h ago. It is the first row newest first, with a meta of
    // " · 1h ago", and it offers no filter option.
    list.push_back({{"id", "P-none"}, {"title", "no status"}, {"created_at", iso(now - 1h)}});
    // P-0 to P-17, created 2 to 19 days ago. Newest first, P-0 is row 3 and P-17 is alone on page
    // 2. Oldest first, P-17 leads page 1.
    for (int i = 0; i < 18; ++i) {
        list.push_back({{"id", "P-" + std::to_string(i)},
                        {"title", "t"},
                        {"status", "In Progress"},
                        {"created_at", iso(now - std::chrono::hours(24 * (i + 2)))}});
    }
    return Json{{"problems", list}};
}

TEST_F(LandingTest, ListTabFiltersOrdersAndPages) {
    mount();
    ASSERT_TRUE(wait_for(by_class("activity-title")));  // the Overview's fetches are done
    // The first reply is held so the loading text can be seen. The second persists and answers
    // every later fetch with the same list.
    Json reply = answer(scripted_problems(setup->now));
    Json first = reply;
    first["hold"] = "first";
    reply["persist"] = true;
    script("telmor.problems.list", first);
    script("telmor.problems.list", reply);

    open_tab("Problems");
    ASSERT_TRUE(held("first"));
    EXPECT_EQ(texts(by_class("landing-list-loading")), std::vector<std::string>{"Loading..."});
    release("first");
    ASSERT_TRUE(wait_for(by_class("list-row")));
    // The tab fetches the whole list in one request. Paging, sorting and filtering of the 21
    // records happen in the view.
    EXPECT_EQ(sent("telmor.problems.list").back(), (Json{{"limit", 10000}, {"project", "demo"}}));
    EXPECT_EQ(ui.find(by_class("list-title")).text(), "Problems");
    EXPECT_TRUE(ui.find(by_class("tab-content")).has_class("slide-up"));
    // Newest first, the first page holds P-none, P-open, P-Open and P-0 to P-16.
    EXPECT_EQ(ui.count(by_class("list-row")), 20u);
    // Ordered by the first time a record has (created before updated); aged by its last.
    EXPECT_EQ(texts(by_class("list-row-id"))[0], "P-none");
    EXPECT_EQ(texts(by_class("list-row-meta"))[0], " \u00B7 1h ago");
    EXPECT_EQ(texts(by_class("list-row-meta"))[1], "open \u00B7 5m ago");
    // The status "In Progress" becomes the class suffix status-in-progress.
    EXPECT_EQ(ui.find_all(by_class("list-row-status"))[3].attr("class"),
              "list-row-status status-in-progress");
    EXPECT_EQ(ui.find(by_class("landing-page-info")).text(), "1 / 2");
    auto buttons = ui.find_all(by_class("landing-page-btn"));
    EXPECT_TRUE(buttons[0].attr("disabled"));
    // Paging reads from the list already held, so no fetch is made.
    ui.click(buttons[1]);
    EXPECT_EQ(ui.find(by_class("landing-page-info")).text(), "2 / 2");
    EXPECT_EQ(texts(by_class("list-row-id")), std::vector<std::string>{"P-17"});
    EXPECT_TRUE(ui.find_all(by_class("landing-page-btn"))[1].attr("disabled"));

    // Oldest first: back to the first page, fetched again (held, so "Loading..." is there to
    // see however fast the agent answers).
    agent->control("DELETE", "/control/replies");
    Json sorted = reply;
    sorted.erase("persist");
    sorted["hold"] = "sorted";
    script("telmor.problems.list", sorted);
    script("telmor.problems.list", reply);
    // The sort changes the request, so the list is fetched again.
    ui.click(by_class("landing-sort-btn"));
    EXPECT_EQ(ui.find(by_class("landing-sort-btn")).text(), "\u2191 Oldest");
    EXPECT_TRUE(ui.exists(by_class("landing-list-loading")));
    ASSERT_TRUE(held("sorted"));
    EXPECT_TRUE(ui.exists(by_class("landing-list-loading")));
    release("sorted");
    ASSERT_TRUE(wait_for(by_class("list-row")));
    // Three requests in all: the Overview's, the tab's first fetch and the sort's.
    EXPECT_EQ(sent("telmor.problems.list").size(), 3u);
    EXPECT_EQ(ui.find(by_class("landing-page-info")).text(), "1 / 2");
    EXPECT_EQ(texts(by_class("list-row-id"))[0], "P-17");

    // Both cases of "open" are offered; either shows both records; only the chosen is marked.
    ui.click(by_class("list-filter"));
    EXPECT_EQ(texts(by_class("landing-filter-option")),
              (std::vector<std::string>{"All", "open", "Open", "In Progress"}));
    // Index 2 is "Open", after "All" and "open".
    ui.click(ui.find_all(by_class("landing-filter-option"))[2]);
    ASSERT_TRUE(wait_for(by_class("list-row")));
    EXPECT_EQ(ui.find(by_class("list-filter")).text(), "Open \u25BE");
    // Both case variants match. P-Open, created 3h ago, comes before P-open, created 2h ago,
    // because oldest first still holds.
    EXPECT_EQ(texts(by_class("list-row-id")), (std::vector<std::string>{"P-Open", "P-open"}));
    // Two rows fit on one page, so no pagination is shown.
    EXPECT_FALSE(ui.exists(by_class("landing-pagination")));
    ui.click(by_class("list-filter"));
    const auto options = ui.find_all(by_class("landing-filter-option"));
    EXPECT_FALSE(options[0].has_class("active"));
    EXPECT_FALSE(options[1].has_class("active"));
    EXPECT_TRUE(options[2].has_class("active"));
    // "All" clears the filter, the label goes back to "Status", and all 21 records return on two
    // pages.
    ui.click(options[0]);
    ASSERT_TRUE(wait_for(by_class("list-row")));
    EXPECT_EQ(ui.find(by_class("list-filter")).text(), "Status \u25BE");
    EXPECT_EQ(ui.count(by_class("list-row")), 20u);

    open_tab("Overview");
    // Going back to the first tab slides down, where opening a list tab slid up.
    EXPECT_TRUE(ui.find(by_class("tab-content")).has_class("slide-down"));
}

TEST_F(LandingTest, AFailedListShowsItsErrorInTheListsPlace) {
    struct Case {
        Json reply;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {Json{{"body", {{"success", false}, {"error", "Database is locked"}}}},
         "Database is locked"},
        {Json{{"body", {{"success", false}}}}, "Unknown error"},
    };
    mount();
    for (const auto& c : cases) {
        // Each case queues one failing reply. Leaving for the Overview and opening Ideas again
        // makes a fresh request that consumes it.
        script("telmor.ideas.list", c.reply);
        open_tab("Ideas");
        // The case's expected text is streamed into the failure message so a failure names the
        // case.
        ASSERT_TRUE(wait_for(by_class("landing-list-error"))) << c.shown;
        EXPECT_EQ(ui.find(by_class("landing-list-error")).text(), c.shown);
        EXPECT_FALSE(ui.exists(by_class("landing-list-empty")));
        open_tab("Overview");
    }
    // A good answer afterwards shows the list, without the old error.
    open_tab("Ideas");
    ASSERT_TRUE(wait_for(by_class("list-row")));
    EXPECT_FALSE(ui.exists(by_class("landing-list-error")));
}

TEST_F(LandingTest, SupersededListAndDetailAnswersAreDropped) {
    mount();
    ASSERT_TRUE(wait_for(by_class("activity-title")));
    // The Problems list is held back; the Issues tab is opened meanwhile and answered.
    script("telmor.problems.list",
           Json{{"hold", "old"},
                {"body", {{"success", true}, {"data", {{"problems", {{{"id", "STALE"}}}}}}}}});
    open_tab("Problems");
    ASSERT_TRUE(held("old"));
    open_tab("Issues");
    ASSERT_TRUE(wait_for(by_class("list-row")));
    let_dropped_answer_arrive("old");
    EXPECT_EQ(ui.find(by_class("list-title")).text(), "Issues");
    EXPECT_FALSE(ui.exists(by_text("STALE")));
    // ISS-4 leads the Issues list newest first.
    EXPECT_EQ(texts(by_class("list-row-id"))[0], "ISS-4");

    // A detail left for another record before its answer came.
    script("telmor.issues.show",
           Json{{"hold", "first"},
                {"body", {{"success", true}, {"data", {{"id", "ISS-4"}, {"title", "STALE"}}}}}});
    // Row 0 is ISS-4. Its detail answer is held while the user goes back and opens row 1, ISS-1,
    // whose text contains "Add a --name flag".
    ui.click(ui.find_all(by_class("list-row"))[0]);
    ASSERT_TRUE(held("first"));
    ui.click(by_class("artifact-back"));
    ui.click(ui.find_all(by_class("list-row"))[1]);
    ASSERT_TRUE(wait_for(by_class("landing-detail-start")));
    let_dropped_answer_arrive("first");
    EXPECT_FALSE(ui.exists(by_text("STALE")));
    EXPECT_NE(ui.find(by_class("artifact-detail-inner")).text().find("Add a --name flag"),
              std::string::npos);
}

TEST_F(LandingTest, DetailOfAListedRecordAndOfADocumentAndTheWayBack) {
    mount();
    open_tab("Issues");
    ASSERT_TRUE(wait_for(by_class("list-row")));
    ui.click(by_class("landing-sort-btn"));
    ASSERT_TRUE(wait_for(by_class("list-row")));
    const auto order = texts(by_class("list-row-id"));
    // Oldest first, row 2 is ISS-1.
    EXPECT_EQ(order, (std::vector<std::string>{"ISS-3", "ISS-2", "ISS-1", "ISS-4"}));
    ui.click(ui.find_all(by_class("list-row"))[2]);
    EXPECT_EQ(ui.find(by_class("artifact-back")).text(), "\u2190 Back to Issues");
    ASSERT_TRUE(wait_for(by_class("landing-detail-start")));
    EXPECT_EQ(ui.find(by_class("landing-detail-start")).text(),
              "\u25B6 Start chat with this issue");
    EXPECT_NE(ui.find(by_class("artifact-detail-inner")).text().find("Add a --name flag"),
              std::string::npos);
    // The issue detail is fetched by id under the "issue" key, once.
    EXPECT_EQ(sent("telmor.issues.show"), (std::vector<Json>{Json{{"issue", "ISS-1"}}}));
    ui.click(by_class("artifact-back"));
    // The tab, the order and the rows are as they were.
    EXPECT_EQ(ui.find(by_class("landing-sort-btn")).text(), "\u2191 Oldest");
    EXPECT_EQ(texts(by_class("list-row-id")), order);

    // A document from the tree keeps the tab; going back returns to it.
    ui.click(by_text("Architecture overview"));
    EXPECT_EQ(ui.find(by_class("artifact-back")).text(), "\u2190 Back");
    ASSERT_TRUE(wait_for(by_class("landing-detail-start")));
    EXPECT_EQ(ui.find(by_class("landing-detail-start")).text(),
              "\u25B6 Start chat with this document");
    EXPECT_EQ(sent("telmor.documents.show"), (std::vector<Json>{Json{{"document", "DOC-1"}}}));
    ui.click(by_class("artifact-back"));
    EXPECT_EQ(ui.find(by_class("list-title")).text(), "Issues");

    // Errors of the record fetch: the agent's text, or "Unknown error".
    script(
        "telmor.issues.show",
        Json{{"status", 404}, {"body", {{"success", false}, {"error", "Issue not found: ISS-1"}}}});
    ui.click(ui.find_all(by_class("list-row"))[0]);
    ASSERT_TRUE(wait_for(by_class("landing-detail-error")));
    EXPECT_EQ(ui.find(by_class("landing-detail-error")).text(), "Issue not found: ISS-1");
    ui.click(by_class("artifact-back"));
    script("telmor.issues.show", Json{{"body", {{"success", false}}}});
    ui.click(ui.find_all(by_class("list-row"))[0]);
    ASSERT_TRUE(wait_for(by_class("landing-detail-error")));
    EXPECT_EQ(ui.find(by_class("landing-detail-error")).text(), "Unknown error");
    // A tab button leaves the detail too.
    open_tab("Ideas");
    EXPECT_FALSE(ui.exists(by_class("artifact-detail")));
}

TEST_F(LandingTest, RecordTextsHoldingMarkupRunNothing) {
    mount();
    ASSERT_TRUE(wait_for(by_class("activity-title")));
    // The agent's first problem carries markup in its title. The view must show it as text in the
    // overview, the list and the detail.
    const std::string title = "Comment preview runs <img src=x onerror=alert(1)> as markup";
    EXPECT_EQ(ui.find_all(by_class("activity-title"))[0].text(), title);
    open_tab("Problems");
    ASSERT_TRUE(wait_for(by_class("list-row")));
    EXPECT_EQ(ui.find_all(by_class("list-row-title"))[0].text(), title);
    // The list holds the title escaped, and no img element is created from it.
    EXPECT_NE(ui.find(by_class("list-view")).inner_html().find("&lt;img src=x"), std::string::npos);
    EXPECT_EQ(ui.find(by_class("list-view")).find_all(by_tag("img")).size(), 0u);
    ui.click(ui.find_all(by_class("list-row"))[0]);
    ASSERT_TRUE(wait_for(by_class("landing-detail-start")));
    const auto detail = ui.find(by_class("artifact-detail"));
    EXPECT_EQ(detail.find_all(by_tag("img")).size(), 0u);
    EXPECT_EQ(detail.find_all(by_tag("script")).size(), 0u);
    // The raw tag end never appears in the detail's HTML.
    EXPECT_EQ(detail.inner_html().find("onerror=alert(1)>"), std::string::npos);
}

TEST_F(LandingTest, ANewSessionWithoutAConnectionKeepsTheTextAsItsDraft) {
    mount();
    const auto field = ui.find(by_class("chat-input-field"));
    EXPECT_EQ(field.attr("placeholder"), "Message Claude Code...");
    // Blank text and Shift+Enter start nothing; Enter never inserts a line break.
    ui.set_value(field, "  \n ");
    // Enter is always taken from the field, even on blank text, so it never inserts a line break.
    // Shift+Enter is left to the field.
    EXPECT_TRUE(ui.press_key(field, KeyPress{.key = "Enter"}).prevent_default);
    EXPECT_FALSE(ui.press_key(field, KeyPress{.key = "Enter", .shift = true}).prevent_default);
    // Whitespace-only text counts as blank, so the send button stays disabled.
    EXPECT_TRUE(ui.find(by_class("chat-send-btn")).attr("disabled"));
    // Codex from the picker.
    ui.click(by_class("agent-pill"));
    EXPECT_EQ(texts(by_class("pane-agent-name")),
              (std::vector<std::string>{"Claude Code", "Codex", "Gemini CLI", "Aider"}));
    // Index 1 is Codex. Picking it closes the dropdown and renames the placeholder.
    ui.click(ui.find_all(by_class("landing-agent-option"))[1]);
    EXPECT_FALSE(ui.exists(by_class("landing-agent-dropdown")));
    EXPECT_EQ(ui.find(by_class("chat-input-field")).attr("placeholder"), "Message Codex...");

    // Only held, with no body, so the agent's own create answer is what comes back.
    script("chat.sessions.create", Json{{"hold", "create"}});
    type_and_enter("  fix the build  ");
    // The field is cleared as soon as Enter is taken, before the session exists.
    EXPECT_EQ(ui.find(by_class("chat-input-field")).value(), "");
    ASSERT_TRUE(held("create"));
    release("create");
    ASSERT_TRUE(ui.run_until([&] { return pane_session() != ""; }));
    const auto id = pane_session();
    EXPECT_EQ(store().active_session.peek(), id);
    ASSERT_FALSE(store().sessions.peek().empty());
    EXPECT_EQ(store().sessions.peek()[0].id, id);
    // Codex maps to the model "gpt-5.3-codex", and the session is created under the project id
    // found in setup.
    EXPECT_EQ(
        sent("chat.sessions.create"),
        (std::vector<Json>{Json{{"model", "gpt-5.3-codex"}, {"project_id", *setup->project_id}}}));
    // Nothing typed is lost: the text waits in the session's draft, and the banner says why.
    ASSERT_NE(session_state(id), nullptr);
    // The draft keeps the text exactly as typed, spaces included, although a blank check trims it.
    EXPECT_EQ(session_state(id)->draft, "  fix the build  ");
    EXPECT_TRUE(session_state(id)->messages.empty());
    // No WebSocket handle was set, so the message could not go out.
    EXPECT_EQ(store().error_banner.peek(), "Not connected to agent");
    // Nothing was sent, so nothing names it yet: the chat pane's first send will.
    ui.loop().run_for(200ms);
    EXPECT_TRUE(sent("chat.sessions.rename").empty());
}

TEST_F(LandingTest, ANewSessionSendsItsFirstMessageOverTheWebSocket) {
    mount();
    // A live WebSocket to the agent. Its handle goes into the store so sends from the landing view
    // use it.
    auto conn = test::run_task(ui.loop(), api::connect(setup->client.ws_url()));
    ASSERT_TRUE(conn && *conn) << (conn && !*conn ? conn->error() : "");
    store().ws_handle.set((*conn)->handle);
    // The agent is told to leave turns unfinished, so the session is still streaming when checked.
    agent->control("POST", "/control/ws/turns", Json{{"end", "stall"}});
    type_and_enter("hello");
    ASSERT_TRUE(ui.run_until([&] { return pane_session() != ""; }));
    const auto id = pane_session();
    const auto* state = session_state(id);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->is_streaming);
    // The user's message plus one more entry for the turn under way.
    ASSERT_EQ(state->messages.size(), 2u);
    EXPECT_EQ(state->messages[0].role, "user");
    // Scans the frames the agent received for a chat.send naming this session and the typed text.
    ASSERT_TRUE(ui.run_until([&] {
        const auto frames = agent->control("GET", "/control/frames")["frames"];
        for (const auto& f : frames) {
            auto frame = Json::parse(f["text"].get<std::string>());
            if (frame.value("action", "") == "chat.send" &&
                frame["params"].value("session_id", "") == id &&
                frame["params"].value("message", "") == "hello")
                return true;
        }
        return false;
    }));
    EXPECT_EQ(store().error_banner.peek(), std::nullopt);
    // Named after its first message, like a session whose first message came from the chat
    // pane; a long one is cut at its last space within 50 bytes.
    ASSERT_TRUE(ui.run_until([&] { return !sent("chat.sessions.rename").empty(); }));
    EXPECT_EQ(sent("chat.sessions.rename"),
              (std::vector<Json>{Json{{"session_id", id}, {"title", "hello"}}}));
    ASSERT_TRUE(ui.run_until([&] { return store().sessions.peek()[0].title == "hello"; }));
}

TEST_F(LandingTest, ARecordChatIsNamedAfterItsFirstMessage) {
    mount();
    auto conn = test::run_task(ui.loop(), api::connect(setup->client.ws_url()));
    ASSERT_TRUE(conn && *conn) << (conn && !*conn ? conn->error() : "");
    store().ws_handle.set((*conn)->handle);
    agent->control("POST", "/control/ws/turns", Json{{"end", "stall"}});
    open_tab("Issues");
    ASSERT_TRUE(wait_for(by_class("list-row")));
    ui.click(ui.find_all(by_class("landing-row-start"))[0]);  // ISS-4
    ASSERT_TRUE(ui.run_until([&] { return pane_session() != ""; }));
    const auto id = pane_session();
    const std::string title = "I'm working on issue \"Translate the greeting\"...";
    ASSERT_TRUE(ui.run_until([&] { return !sent("chat.sessions.rename").empty(); }));
    EXPECT_EQ(sent("chat.sessions.rename"),
              (std::vector<Json>{Json{{"session_id", id}, {"title", title}}}));
    ASSERT_TRUE(ui.run_until([&] { return store().sessions.peek()[0].title == title; }));
}

TEST_F(LandingTest, AFailedSendEndsTheTurnAndSaysWhy) {
    mount();
    // A default WsHandle. The send through it fails with "WebSocket send channel closed".
    store().ws_handle.set(api::WsHandle{});  // a connection that has ended
    type_and_enter("hello");
    ASSERT_TRUE(ui.run_until([&] { return pane_session() != ""; }));
    const auto* state = session_state(pane_session());
    ASSERT_NE(state, nullptr);
    // The failed send leaves no turn running: streaming is off, the status is cleared and the last
    // message is no longer streaming.
    EXPECT_FALSE(state->is_streaming);
    EXPECT_EQ(state->status_text, "");
    ASSERT_EQ(state->messages.size(), 2u);
    EXPECT_FALSE(state->messages.back().is_streaming);
    EXPECT_EQ(store().error_banner.peek(), "Send failed: WebSocket send channel closed");
    EXPECT_TRUE(store().request_sessions.peek().empty());
}

TEST_F(LandingTest, AFailedCreationShowsTheErrorLineAndFreesTheComposer) {
    script("chat.sessions.create",
           Json{{"hold", "create"}, {"body", {{"success", false}, {"error", "quota reached"}}}});
    mount();
    type_and_enter("hello");
    // While the create is held, the composer is disabled, shows "Creating session..." and the send
    // button shows the hourglass.
    EXPECT_EQ(ui.find(by_class("chat-input-field")).attr("placeholder"), "Creating session...");
    EXPECT_TRUE(ui.find(by_class("chat-input-field")).attr("disabled"));
    EXPECT_EQ(ui.find(by_class("chat-send-btn")).text(), "\u23F3");
    // A second Enter while the first is under way starts nothing.
    ui.press_key(ui.find(by_class("chat-input-field")), KeyPress{.key = "Enter"});
    release("create");
    ASSERT_TRUE(wait_for(by_class("chat-error-inline")));
    EXPECT_EQ(ui.find(by_class("chat-error-inline")).children()[1].text(), "Failed: quota reached");
    // The Enter pressed during creation made no second request.
    EXPECT_EQ(sent("chat.sessions.create").size(), 1u);
    EXPECT_EQ(pane_session(), "");
    EXPECT_FALSE(ui.find(by_class("chat-input-field")).attr("disabled"));
    // The typed text is not put back after a failed create.
    EXPECT_EQ(ui.find(by_class("chat-input-field")).value(), "");
    // Typing alone starts nothing; the error stays until dismissed.
    ui.set_value(ui.find(by_class("chat-input-field")), "again");
    ui.settle();
    EXPECT_EQ(sent("chat.sessions.create").size(), 1u);
    ui.click(by_class("chat-error-dismiss"));
    EXPECT_FALSE(ui.exists(by_class("chat-error-inline")));
}

TEST_F(LandingTest, ARecordChatIsStartedOnceAndCarriesTheRecord) {
    mount();
    open_tab("Issues");
    ASSERT_TRUE(wait_for(by_class("list-row")));
    script("chat.sessions.create", Json{{"hold", "create"}});
    // Row 0's start button, for ISS-4. The row is looked up again because the button re-renders as
    // busy.
    ui.click(ui.find_all(by_class("landing-row-start"))[0]);  // ISS-4, the newest
    auto start = ui.find_all(by_class("landing-row-start"))[0];
    EXPECT_EQ(start.text(), "\u23F3");
    EXPECT_TRUE(start.attr("disabled"));
    ui.click(start);
    // The click on the start button does not open the row.
    EXPECT_FALSE(ui.exists(by_class("artifact-detail")));
    // Its detail view's start respects the start already in flight.
    ui.click(ui.find_all(by_class("list-row"))[0]);
    ASSERT_TRUE(wait_for(by_class("landing-detail-start")));
    EXPECT_TRUE(ui.find(by_class("landing-detail-start")).attr("disabled"));
    ui.click(by_class("landing-detail-start"));
    ASSERT_TRUE(held("create"));
    release("create");
    ASSERT_TRUE(ui.run_until([&] { return pane_session() != ""; }));
    // One create only, with the default Claude model because the picker was not touched.
    EXPECT_EQ(sent("chat.sessions.create"),
              (std::vector<Json>{Json{{"model", "claude-sonnet-4-20250514"},
                                      {"project_id", *setup->project_id}}}));
    // The record is fetched first so its JSON can go into the first message.
    EXPECT_EQ(sent("telmor.issues.show").front(), (Json{{"issue", "ISS-4"}}));
    const auto* state = session_state(pane_session());
    ASSERT_NE(state, nullptr);
    // No connection: the first message waits in the draft.
    EXPECT_TRUE(state->draft.starts_with(
        "I'm working on issue \"Translate the greeting\" (ID: ISS-4).\n\nContext:\n{\n"))
        << state->draft;
    // The record's JSON is pretty-printed with a two-space indent under "Context:".
    EXPECT_NE(state->draft.find("\n  \"id\": \"ISS-4\",\n"), std::string::npos);
}

TEST_F(LandingTest, ARecordChatWhoseFetchFailsStillOpensAnEmptySession) {
    mount();
    open_tab("Ideas");
    ASSERT_TRUE(wait_for(by_class("list-row")));
    script("telmor.ideas.show", Json{{"body", {{"success", false}, {"error", "Idea is locked"}}}});
    // Row 0's start is for IDEA-3, fetched under the "id" key.
    ui.click(ui.find_all(by_class("landing-row-start"))[0]);
    ASSERT_TRUE(ui.run_until([&] { return pane_session() != ""; }));
    EXPECT_EQ(sent("telmor.ideas.show"), (std::vector<Json>{Json{{"id", "IDEA-3"}}}));
    const auto* state = session_state(pane_session());
    ASSERT_NE(state, nullptr);
    // With the record fetch failed, the session opens with no messages and an empty draft.
    EXPECT_TRUE(state->messages.empty());
    EXPECT_EQ(state->draft, "");
}

TEST_F(LandingTest, APaneClosedDuringCreationKeepsTheSessionButNotTheFocus) {
    mount();
    // Another session holds the focus before the create starts.
    store().active_session.set(std::string("other"));
    script("chat.sessions.create", Json{{"hold", "create"}});
    type_and_enter("hello");
    ASSERT_TRUE(held("create"));
    // The pane goes away while the agent creates the session.
    setup->panes->pane_layout.set(pane_grid::PaneNode::leaf(2));
    ui.settle();
    EXPECT_TRUE(ui.exists(by_class("pane-closed")));
    release("create");
    // The created session still reaches the store's list once the answer arrives.
    ASSERT_TRUE(ui.run_until([&] { return !store().sessions.peek().empty(); }));
    ui.settle();
    // The session exists; the focus stays where the user has it.
    EXPECT_EQ(store().active_session.peek(), "other");
    EXPECT_EQ(setup->panes->pane_layout.peek(), pane_grid::PaneNode::leaf(2));
}

}  // namespace
}  // namespace telmor::pages

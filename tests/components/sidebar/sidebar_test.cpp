// The sidebar on the test host against the dev agent: the chat list's rules, the header, the
// mode switch, session rows with their loads and menu, and the project switch.
#include "components/sidebar/sidebar.hpp"
#include "components/sidebar/sidebar_parts.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "../shell_fixture.hpp"
#include "support/agent_test.hpp"
#include "support/run_task.hpp"
#include "ui/hooks.hpp"

namespace telmor::components {
namespace {

using namespace ui::testing;
using testing::ShellSetup;

// Mounts the sidebar alone; this is the default value of under_test.
ui::Element SidebarUnderTest() {
    return ui::component(Sidebar);
}

// No control of the sidebar opens the project modal: this host shows it beside the sidebar,
// sharing its contexts, and has a button of its own to show it again.
ui::Element SidebarWithProjectModal() {
    // Gathers the same contexts the sidebar reads from this scope, plus a SidebarWork created
    // through use_hook, so the modal works beside the sidebar on shared state.
    sidebar::Contexts c{
        ui::use_context<chat::AppContext>(),
        ui::use_context<chat::PaneContext>(),
        ui::use_context<chat::ChatStore>(),
        ui::this_scope(),
        ui::use_hook([] { return std::make_shared<sidebar::SidebarWork>(); }),
    };
    // The first signal is show, and it starts true so the modal is open at mount.
    sidebar::ModalSignals modal{ui::use_signal(true), ui::use_signal(false),
                                ui::use_signal(std::string())};
    auto root = ui::div().child(ui::component(Sidebar));
    root.child(
        ui::button().cls("test-show-modal").on("click", [show = modal.show] { show.set(true); }));
    // The modal is built only while show reads true; the test button sets it again after a choice
    // closes the modal.
    if (modal.show.read())
        root.child(sidebar::project_modal(c, modal));
    return root;
}

// Builds a session with an id, title and project, and a fixed agent model.
api::ChatSession session(std::string id, std::optional<std::string> title,
                         std::optional<std::string> project) {
    api::ChatSession s;
    s.id = std::move(id);
    s.title = std::move(title);
    s.agent_model = "claude-sonnet-4";
    s.project_id = std::move(project);
    return s;
}

// Runs each test against an agent started with "--port 0". SetUpWithAgent fetches the seeded data
// first and then mounts the host with a local client and the developer role.
class SidebarTest : public test::AgentTest {
  protected:
    SidebarTest() : AgentTest({"--port", "0"}) {}
    void SetUpWithAgent() override {
        seeded = seeded_data();
        setup = std::make_shared<ShellSetup>();
        setup->client = api::AgentClient::local();
        // The developer role is what gives the header its three mode buttons.
        setup->roles = {"developer"};
        ui.mount(testing::host(under_test, setup));
    }

    // Unmounts and drains pending work only when an agent exists.
    void TearDown() override {
        if (agent)
            ui.unmount_and_drain();
    }

    // The seeded projects (with their checkouts) and sessions, as the agent lists them.
    Json seeded_data() {
        auto client = api::AgentClient::local();
        // Runs one action to completion on the UI loop. A failed or empty answer records a failure
        // and yields an empty object, so the remaining steps still run.
        auto data = [&](const char* action, Json params) {
            auto answer = test::run_task(ui.loop(), client.action(action, std::move(params)));
            EXPECT_TRUE(answer && answer->ok() && (*answer)->data) << action;
            return answer && answer->ok() && (*answer)->data ? *(*answer)->data : Json::object();
        };
        Json out;
        out["sessions"] = data("chat.sessions.list", Json::object())["sessions"];
        // Only the first listed project is used. Its show answer becomes the single project entry,
        // and the listed id is written onto it.
        const auto id = data("telmor.project.list", Json::object())["projects"][0]["id"];
        out["projects"] = Json::array({data("telmor.project.show", Json{{"project", id}})});
        out["projects"][0]["id"] = id;
        return out;
    }

    // The seeded project and its two sessions, as the boot would have listed them.
    void seed_store() {
        // Fills the store as the boot would: the first seeded project is active under the name
        // "demo", and every seeded session is assigned to it. Each seeded title must be a string,
        // since get<std::string> is applied.
        const auto& project = seeded["projects"][0];
        demo_id = project["id"].get<std::string>();
        setup->app->projects.set({{demo_id, "demo"}});
        setup->app->active_project_id.set(demo_id);
        std::vector<api::ChatSession> sessions;
        for (const auto& s : seeded["sessions"])
            sessions.push_back(session(s["id"], s["title"].get<std::string>(), demo_id));
        setup->store->sessions.set(sessions);
        // Settling renders the rows before callers look for them.
        ui.settle();
    }

    std::vector<std::string> titles() {
        std::vector<std::string> out;
        // Titles come back in page order, which the list checks compare against.
        for (const auto& node : ui.find_all(by_class("session-item-title")))
            out.push_back(node.text());
        return out;
    }

    NodeView row_titled(const std::string& title) {
        for (const auto& row : ui.find_all(by_class("session-item")))
            if (row.find(by_class("session-item-title")).text() == title)
                return row;
        // After recording the failure it returns the first row so the caller can go on.
        ADD_FAILURE() << "no row " << title;
        return ui.find(by_class("session-item"));
    }

    // The text of the element of class `cls` that is also "active".
    std::string active_of(const std::string& cls) {
        for (const auto& node : ui.find_all(by_class(cls)))
            if (node.has_class("active"))
                return node.text();
        // Returns empty text when no element of that class is active.
        return "";
    }

    // ProjectModalTest swaps this in its constructor, which runs before SetUpWithAgent mounts it.
    ui::Element (*under_test)() = SidebarUnderTest;
    Json seeded;
    std::string demo_id;
    TestUi ui;
    std::shared_ptr<ShellSetup> setup;
};

TEST_F(SidebarTest, ChatListSectionsAndListingRule) {
    auto& store = *setup->store;
    // No project and no sessions: nothing at all in the list.
    ASSERT_TRUE(ui.exists(by_class("sidebar-chats")));
    EXPECT_TRUE(ui.find(by_class("sidebar-chats")).children().empty());
    // With no active project, all titled sessions share one list and untitled "b" is hidden. No
    // empty note shows, because no project is chosen.
    store.sessions.set({session("a", "In project", "p"), session("b", std::nullopt, "p"),
                        session("c", "Loose", std::nullopt), session("d", "Elsewhere", "q")});
    ui.settle();
    EXPECT_EQ(titles(), (std::vector<std::string>{"In project", "Loose", "Elsewhere"}));
    EXPECT_FALSE(ui.exists(by_class("session-empty")));

    // Choosing "p" drops "Elsewhere" (project q), and "Loose" moves below an "Other" header.
    setup->app->active_project_id.set("p");
    ui.settle();
    EXPECT_EQ(titles(), (std::vector<std::string>{"In project", "Loose"}));
    EXPECT_EQ(ui.find(by_class("session-section-header")).text(), "Other");

    store.active_session.set("b");  // untitled, listed while active
    ui.settle();
    // The untitled active session is listed as "New Chat" at its place in the order.
    EXPECT_EQ(titles(), (std::vector<std::string>{"In project", "New Chat", "Loose"}));
    EXPECT_TRUE(row_titled("New Chat").has_class("active"));

    // Project "z" has no sessions, so the empty note appears.
    setup->app->active_project_id.set("z");
    ui.settle();
    EXPECT_EQ(ui.find(by_class("session-empty")).text(), "No chats yet");
}

TEST_F(SidebarTest, ShellPanesAreRowsInTreeOrderAndAClickFocusesOne) {
    using pane_grid::PaneNode;
    using pane_grid::SplitDirection;
    setup->store->sessions.set({session("chat", "A chat", std::nullopt)});
    // The layout is a row split whose left side is a column split of pane 1 (shell-1) and pane 2
    // (chat), with pane 3 (shell-3) on the right. Shell rows are numbered by tree order, not pane
    // id, so shell-3 is "Shell 2". Focusing pane 3 therefore makes "Shell 2" active.
    setup->panes->pane_layout.set(
        PaneNode::split_of(PaneNode::split_of(PaneNode::leaf(1, "shell-1"),
                                              PaneNode::leaf(2, "chat"), SplitDirection::Column),
                           PaneNode::leaf(3, "shell-3"), SplitDirection::Row));
    setup->panes->focused_pane.set(3);
    // The settings overlay is opened so the row click can be seen to close it.
    setup->app->overlay.set(chat::OverlayView::Settings);
    ui.settle();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Shell 1", "Shell 2", "A chat"}));
    EXPECT_TRUE(row_titled("Shell 2").has_class("active"));
    EXPECT_FALSE(row_titled("Shell 1").has_class("active"));
    EXPECT_EQ(row_titled("Shell 1").find(by_class("session-item-meta")).text(), "terminal");
    EXPECT_EQ(row_titled("Shell 1").find(by_class("session-dot")).attr("style"),
              "background:var(--text-muted);");

    // A click on a shell row closes the overlay, focuses pane 1 and makes "shell-1" the active
    // session.
    ui.click(row_titled("Shell 1"));
    EXPECT_FALSE(setup->app->overlay.peek());
    EXPECT_EQ(setup->panes->focused_pane.peek(), 1u);
    EXPECT_EQ(setup->store->active_session.peek(), "shell-1");
    EXPECT_TRUE(row_titled("Shell 1").has_class("active"));
}

// A long list holds only the rows near its view in the page; scrolling anywhere brings the rows
// there, with the "Other" header between the two parts. Rows are 32 px, the header 32 px with its
// margin.
TEST_F(SidebarTest, ALongChatListHoldsOnlyTheRowsNearItsView) {
    std::vector<api::ChatSession> sessions;
    // There are 500 rows in project "p" and 300 outside it, so the "Other" header falls between
    // y=16000 and 16032.
    for (int i = 0; i < 500; ++i)
        sessions.push_back(session("p" + std::to_string(i), "P" + std::to_string(i), "p"));
    for (int i = 0; i < 300; ++i)
        sessions.push_back(session("o" + std::to_string(i), "O" + std::to_string(i), std::nullopt));
    // Row 7 gets a 100000-character title so its cutting can be checked below.
    sessions[7].title = std::string(100000, 'L');
    setup->store->sessions.set(sessions);
    setup->app->active_project_id.set("p");
    ui.settle();
    struct Case {
        double top;
        std::vector<std::string> in_view;
    };
    // Top 0 with a 640 px view covers 20 rows, P0 to P19. At 15800, 15800/32 is 493.75, so P493 to
    // P499 show, then the header, then O rows from 16032 up to O12 (starting at 16416). At 24992,
    // (24992-16032)/32 gives O280 through O299, the last row. At 8000, 8000/32 gives P250 to P269.
    const std::vector<Case> cases{
        {0, {"P0", "P19"}},
        {15800, {"P493", "P499", "O0", "O12"}},
        {24992, {"O280", "O299"}},
        {8000, {"P250", "P269"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        ui.dispatch(ui.find(by_class("sidebar-sessions")), "scroll",
                    Json{{"scroll_top", c.top}, {"client_height", 640}});
        ui.settle();
        const auto shown = titles();
        // However far the view scrolls, no more than 100 of the 800 rows are in the page.
        EXPECT_LE(shown.size(), 100u);
        for (const auto& title : c.in_view)
            EXPECT_NE(std::find(shown.begin(), shown.end(), title), shown.end()) << title;
        EXPECT_TRUE(ui.exists(by_class("session-section-header"))) << "always between the parts";
        // The spacers and rows add up to the whole list's height.
        double height = 0;
        // Spacers count their style height, and every other child (rows and the header) counts 32
        // px.
        for (const auto& child : ui.find(by_class("sidebar-sessions")).children()) {
            if (child.has_class("session-spacer"))
                height += std::stod(*child.style("height"));
            else
                height += 32;
        }
        // 800 rows of 32 px plus the 32 px header make 25632.
        EXPECT_DOUBLE_EQ(height, 800 * 32 + 32);
    }
    // Shown again after another mode, the list starts at its top with its first rows.
    ui.click(by_text("Files"));
    ui.click(by_text("Chats"));
    EXPECT_EQ(titles().at(0), "P0");
    // A long title is cut in its column, not carried whole into the page.
    const auto long_title = titles().at(7);
    EXPECT_EQ(long_title.substr(0, 10), "LLLLLLLLLL");
    EXPECT_LT(long_title.size(), 1000u);
}

TEST_F(SidebarTest, HeaderCollapsesAndModesFollowTheRoles) {
    // Three mode buttons for the developer role, with Chats active at mount.
    EXPECT_EQ(ui.count(by_class("nav-btn")), 3u);
    EXPECT_EQ(active_of("nav-btn"), "Chats");
    ui.click(by_text("Git"));
    EXPECT_TRUE(ui.exists(by_class("git-changes")));
    ui.click(by_text("Files"));
    EXPECT_TRUE(ui.exists(by_class("file-explorer")));
    // The worktree toggle exists only once a worktree branch is set.
    EXPECT_FALSE(ui.exists(by_class("sidebar-worktree-toggle"))) << "no worktree branch";
    setup->app->worktree_branch.set("wt/x");
    ui.settle();
    EXPECT_EQ(active_of("wt-btn"), "⑂ wt/x");
    // Clicking "dev" turns use_worktree off.
    ui.click(by_text("dev"));
    EXPECT_FALSE(setup->app->use_worktree.peek());

    // The designer role leaves one mode button, but the Files body stays shown.
    setup->app->roles.set({"designer"});
    ui.settle();
    EXPECT_EQ(ui.count(by_class("nav-btn")), 1u);
    EXPECT_TRUE(ui.exists(by_class("file-explorer"))) << "the body stays until Chats is chosen";

    // Collapsing hides both the nav and the body, and the button's title flips.
    ui.click(by_class("sidebar-collapse-btn"));
    EXPECT_TRUE(ui.find(by_class("session-sidebar")).has_class("collapsed"));
    EXPECT_EQ(ui.find(by_class("sidebar-collapse-btn")).attr("title"), "Expand sidebar");
    // Markup, so the page draws it as SVG; the chevron points right.
    EXPECT_NE(ui.find(by_class("sidebar-collapse-btn"))
                  .inner_html()
                  .find("<polyline points=\"9 18 15 12 9 6\"/>"),
              std::string::npos);
    EXPECT_FALSE(ui.exists(by_class("nav")));
    EXPECT_FALSE(ui.exists(by_class("file-explorer")));
}

TEST_F(SidebarTest, ClickingARowShowsItAndLoadsItsHistoryAndContext) {
    seed_store();
    // The first click makes the session active in pane 1 and loads its two seeded messages with a
    // limit of 100. It also loads the workflow contexts.
    ui.click(row_titled("Explain the project layout"));
    const auto id = seeded["sessions"][0]["id"].get<std::string>();
    EXPECT_EQ(setup->store->active_session.peek(), id);
    EXPECT_EQ(*setup->panes->pane_layout.peek().session_for_pane(1), id);
    ASSERT_TRUE(ui.run_until([&] {
        const auto* state = setup->store->access().find_session(id);
        return state && state->messages.size() == 2;
    }));
    ASSERT_TRUE(ui.run_until([&] { return !setup->store->workflow_contexts.peek().empty(); }));
    EXPECT_EQ(testing::recorded_params(*agent, "chat.history"),
              (std::vector<Json>{Json{{"session_id", id}, {"limit", 100}}}));

    // A second click: the state is held, so only the context is asked again.
    ui.click(row_titled("Explain the project layout"));
    ASSERT_TRUE(
        ui.run_until([&] { return testing::recorded_params(*agent, "chat.context").size() == 2; }));
    // The history stays at one request.
    EXPECT_EQ(testing::recorded_params(*agent, "chat.history").size(), 1u);
}

TEST_F(SidebarTest, AHistoryArrivingAfterASendKeepsTheSentMessage) {
    seed_store();
    // The agent holds the history reply until released, so a message can be added while the load
    // is in flight.
    agent->control("POST", "/control/replies",
                   Json{{"action", "chat.history"}, {"reply", Json{{"hold", "history"}}}});
    const auto id = seeded["sessions"][0]["id"].get<std::string>();
    ui.click(row_titled("Explain the project layout"));
    ASSERT_TRUE(
        ui.run_until([&] { return !agent->control("GET", "/control/held")["held"].empty(); }));
    // The user sends while the history is on its way.
    chat::UiMessage sent;
    sent.id = "sent-1";
    sent.role = "user";
    sent.segments = {chat::TextSegment{"and the tests?"}};
    setup->store->access().edit_or_create_session(
        id, [&](chat::SessionState& state) { state.messages.push_back(sent); });
    agent->control("POST", "/control/release", Json{{"hold", "history"}});
    // Three messages means the two loaded ones plus "sent-1", which stays last.
    ASSERT_TRUE(ui.run_until(
        [&] { return setup->store->access().find_session(id)->messages.size() == 3; }));
    EXPECT_EQ(setup->store->access().find_session(id)->messages.back().id, "sent-1");
}

TEST_F(SidebarTest, AFailedHistoryShowsItsBannerAndASuccessClearsOnlyThat) {
    seed_store();
    // The agent answers the history with success false and error "gone", which the banner prefixes
    // with "Failed to load history: ".
    agent->control("POST", "/control/replies",
                   Json{{"action", "chat.history"},
                        {"reply", Json{{"body", Json{{"success", false}, {"error", "gone"}}}}}});
    ui.click(row_titled("Triage PRB-1"));
    ASSERT_TRUE(ui.run_until([&] { return setup->store->error_banner.peek().has_value(); }));
    EXPECT_EQ(setup->store->error_banner.peek(), "Failed to load history: gone");
    ui.click(row_titled("Triage PRB-1"));  // loads again; succeeds
    const auto id = seeded["sessions"][1]["id"].get<std::string>();
    ASSERT_TRUE(ui.run_until([&] { return setup->store->access().find_session(id) != nullptr; }));
    // The second load succeeds and clears the banner because the banner is that load's own error.
    ASSERT_TRUE(ui.run_until([&] { return !setup->store->error_banner.peek(); }));

    // Someone else's error stays through a later successful load.
    setup->store->error_banner.set("Send failed: x");
    ui.click(row_titled("Explain the project layout"));
    // The load's last step follows its scroll script: wait for the second one, then the loop.
    auto scrolls = [&] {
        std::size_t n = 0;
        for (const auto& script : ui.host().scripts())
            n += script.find(".chat-messages") != std::string::npos ? 1u : 0u;
        return n;
    };
    // Two scroll scripts mean this load has reached its final step; settling then lets the banner
    // step run.
    ASSERT_TRUE(ui.run_until([&] { return scrolls() == 2; }));
    ui.settle();
    EXPECT_EQ(setup->store->error_banner.peek(), "Send failed: x");
}

TEST_F(SidebarTest, MenuCopiesExactlyAndDeleteOutlivesTheMenu) {
    seed_store();
    const auto id = seeded["sessions"][1]["id"].get<std::string>();
    ui.dispatch(row_titled("Triage PRB-1"), "contextmenu",
                Json{{"client_x", 100.0}, {"client_y", 100.5}});
    EXPECT_EQ(ui.find(by_class("ctx-menu")).attr("style"), "left:100px;top:100.5px;");
    ui.click(by_text("Copy Chat ID"));
    EXPECT_FALSE(ui.exists(by_class("ctx-menu")));
    ASSERT_TRUE(ui.run_until([&] { return !ui.host().scripts().empty(); }));
    // The id goes into the script as a JSON string literal, and both promise outcomes are ignored.
    EXPECT_EQ(ui.host().scripts().back(),
              "navigator.clipboard.writeText(\"" + id + "\").then(()=>{},()=>{})");

    ui.dispatch(row_titled("Triage PRB-1"), "contextmenu");
    ui.click(by_text("Export as Markdown"));
    ASSERT_TRUE(ui.run_until([&] { return ui.host().scripts().size() == 2; }));
    // The markdown export starts with the title as a heading, and its newline is escaped inside
    // the literal.
    EXPECT_NE(ui.host().scripts().back().find("# Triage PRB-1\\n"), std::string::npos)
        << ui.host().scripts().back();

    // The delete reply is held so the list can be unmounted before it completes.
    agent->control("POST", "/control/replies",
                   Json{{"action", "chat.sessions.delete"}, {"reply", Json{{"hold", "delete"}}}});
    ui.dispatch(row_titled("Triage PRB-1"), "contextmenu");
    ui.click(by_text("Delete"));
    EXPECT_FALSE(ui.exists(by_class("ctx-menu")));
    ui.click(by_text("Git"));  // the chat list goes away while the delete waits
    agent->control("POST", "/control/release", Json{{"hold", "delete"}});
    // After release the session still leaves the store, and back on Chats only the other session
    // is listed.
    ASSERT_TRUE(ui.run_until([&] { return setup->store->sessions.peek().size() == 1; }));
    ui.click(by_text("Chats"));
    EXPECT_EQ(titles(), std::vector<std::string>{"Explain the project layout"});
}

TEST_F(SidebarTest, DeletingTheActiveSessionEmptiesTheFocusedPaneOnly) {
    using pane_grid::PaneNode;
    seed_store();
    const auto id = seeded["sessions"][1]["id"].get<std::string>();
    // Both panes show the session to be deleted, and pane 2 is focused.
    setup->panes->pane_layout.set(PaneNode::split_of(PaneNode::leaf(1, id), PaneNode::leaf(2, id),
                                                     pane_grid::SplitDirection::Row));
    setup->panes->focused_pane.set(2);
    setup->store->active_session.set(id);
    ui.settle();

    ui.dispatch(row_titled("Triage PRB-1"), "contextmenu");
    ui.click(by_text("Delete"));
    ASSERT_TRUE(ui.run_until([&] { return setup->store->sessions.peek().size() == 1; }));
    // Deleting the active session clears active_session.
    EXPECT_EQ(setup->store->active_session.peek(), std::nullopt);
    const auto& layout = setup->panes->pane_layout.peek();
    ASSERT_NE(layout.session_for_pane(2), nullptr);
    EXPECT_EQ(*layout.session_for_pane(2), "");  // the focused pane shows the landing view
    ASSERT_NE(layout.session_for_pane(1), nullptr);
    EXPECT_EQ(*layout.session_for_pane(1), id);  // the other keeps the deleted id
}

// Mounts the sidebar with the modal beside it. key_press sends a keypress event with the
// composition flag, and creates() counts the init requests the agent recorded.
struct ProjectModalTest : SidebarTest {
    ProjectModalTest() { under_test = SidebarWithProjectModal; }
    NodeView name_field() { return ui.find(by_class("modal-input")); }
    void key_press(const std::string& key, bool composing = false) {
        ui.dispatch(name_field(), "keypress", Json{{"key", key}, {"is_composing", composing}});
    }
    std::size_t creates() { return testing::recorded_params(*agent, "telmor.project.init").size(); }
};

TEST_F(ProjectModalTest, TheNameFieldCreatesOnAKeyPressOutsideAComposition) {
    seed_store();
    ui.click(by_text("+ New project"));
    ui.set_value(name_field(), "second");
    // A key-down is not the key press, and an Enter that confirms a composition is no Enter.
    ui.press_key(name_field(), KeyPress{"Enter"});
    key_press("Enter", true);
    key_press("a");
    ui.settle();
    EXPECT_EQ(creates(), 0u);
    ASSERT_TRUE(ui.exists(by_class("modal-input")));
    EXPECT_EQ(name_field().value(), "second");

    // Escape closes the form and empties it; the modal stays.
    key_press("Escape");
    EXPECT_FALSE(ui.exists(by_class("modal-input")));
    EXPECT_TRUE(ui.exists(by_class("modal")));
    ui.click(by_text("+ New project"));
    // Reopening the form shows the name field empty after Escape.
    EXPECT_EQ(name_field().value(), "");
    // A whitespace-only name sends no request.
    ui.set_value(name_field(), "   ");
    key_press("Enter");
    ui.settle();
    EXPECT_EQ(creates(), 0u);

    // The name is trimmed before it is sent, and the modal closes once the create goes through.
    ui.set_value(name_field(), "  second ");
    key_press("Enter");
    ASSERT_TRUE(ui.run_until([&] { return !ui.exists(by_class("modal")); }));
    EXPECT_EQ(testing::recorded_params(*agent, "telmor.project.init"),
              (std::vector<Json>{Json{{"name", "second"}, {"source", "."}}}));
}

TEST_F(ProjectModalTest, CreatesAndSwitchesWithoutTheEarlierCheckout) {
    seed_store();
    // An earlier checkout path is set, and the new project's show reply is held.
    setup->app->project_path.set("/the/earlier/checkout");
    agent->control("POST", "/control/replies",
                   Json{{"action", "telmor.project.show"}, {"reply", Json{{"hold", "show"}}}});
    ASSERT_TRUE(ui.exists(by_class("modal")));
    EXPECT_EQ(active_of("modal-item"), "demo");
    ui.click(by_text("+ New project"));
    ui.set_value(name_field(), "second");
    key_press("Enter");
    ASSERT_TRUE(
        ui.run_until([&] { return !agent->control("GET", "/control/held")["held"].empty(); }));
    // While the show is held, the modal is closed, the new name is active and the old path is
    // cleared to none.
    EXPECT_FALSE(ui.exists(by_class("modal")));
    EXPECT_EQ(setup->app->active_project_name.peek(), "second");
    // While the new project's checkout is asked for, the earlier one is not taken for it.
    EXPECT_EQ(setup->app->project_path.peek(), std::nullopt);
    agent->control("POST", "/control/release", Json{{"hold", "show"}});
    // After release, the new project lists no chats and gets a path of its own.
    ASSERT_TRUE(ui.run_until([&] { return ui.exists(by_text("No chats yet")); }));
    ASSERT_TRUE(ui.run_until([&] { return setup->app->project_path.peek().has_value(); }));

    // Choosing "demo" again brings back its sessions and sets the path to its first repository's
    // main checkout.
    ui.click(by_class("test-show-modal"));
    ui.click(by_text("demo"));
    EXPECT_FALSE(ui.exists(by_class("modal")));
    ASSERT_TRUE(ui.run_until([&] { return ui.exists(by_text("Triage PRB-1")); }));
    ASSERT_TRUE(ui.run_until([&] {
        return setup->app->project_path.peek() ==
               seeded["projects"][0]["repositories"][0]["main_checkout"].get<std::string>();
    }));
    EXPECT_EQ(setup->app->active_project_id.peek(), demo_id);
}

}  // namespace
}  // namespace telmor::components

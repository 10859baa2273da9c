/*
 * Turns host calls that answer through a callback into tasks a UI coroutine can await. Each Page
 * and ElementHandle method packs its arguments into a start function, and await_host wraps that
 * function in an awaitable that resolves with the host's ScriptResult. Handles hold only a weak
 * link to the host, so a call made after the link is gone or cleared completes at once with a
 * failure instead of reaching the host. ElementGeometry::from_json parses a Measure answer, and
 * use_page builds a Page from the running component's renderer link.
 */
#include "ui/page.hpp"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <optional>

#include "ui/renderer.hpp"
#include "ui/scope.hpp"

namespace telmor::ui {

namespace asio = boost::asio;

namespace detail {

namespace {

// Starts the host call for the awaiting task's handler. Whichever comes first, the answer or a
// cancel, completes; the other finds nothing. Completion goes through the task's executor,
// which drops it if the task was cancelled meanwhile.
struct StartHostCall {
    std::weak_ptr<HostLink> link;
    std::function<void(Host&, ResultCallback)> start;

    template <typename Handler>
    void operator()(Handler handler) {
        struct Pending {
            std::optional<Handler> handler;
        };
        // The handler sits in a shared holder that both the host's callback and the cancellation
        // handler can reach. Whichever calls first takes the handler out, and the other then finds
        // the holder empty.
        auto pending = std::make_shared<Pending>();
        // The slot is read before the handler is moved into the holder, because the moved-from
        // handler no longer carries it.
        auto slot = asio::get_associated_cancellation_slot(handler);
        pending->handler.emplace(std::move(handler));
        ResultCallback complete = [pending](ScriptResult result) {
            if (!pending->handler)
                return;
            auto h = std::move(*pending->handler);
            pending->handler.reset();
            auto executor = asio::get_associated_executor(h);
            // The handler is resumed through a post to its executor, never inline inside the
            // host's callback or the cancel call.
            asio::post(executor, [h = std::move(h), r = std::move(result)]() mutable {
                std::move(h)(std::move(r));
            });
        };
        // Only a handler bound to a cancellation slot can be cancelled. A cancel becomes a
        // "cancelled" failure through the same once-only callback.
        if (slot.is_connected()) {
            slot.assign([complete](asio::cancellation_type) {
                complete(ScriptResult::failure("cancelled"));
            });
        }
        // A missing page also answers through `complete`, so even this immediate failure is
        // posted, not run inline.
        auto strong = link.lock();
        if (!strong || strong->host == nullptr) {
            complete(ScriptResult::failure("the page is gone"));
            return;
        }
        // The host gets a copy of `complete` and may call it after this returns. The shared holder
        // keeps the handler alive until then.
        start(*strong->host, complete);
    }
};

}  // namespace

// A plain function, not a coroutine: the awaitable it returns owns the call's state.
rt::Task<ScriptResult> await_host(std::weak_ptr<HostLink> link,
                                  std::function<void(Host&, ResultCallback)> start) {
    // With use_awaitable, StartHostCall runs only when the returned awaitable is first awaited,
    // not when this function returns.
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(ScriptResult)>(
        StartHostCall{std::move(link), std::move(start)}, asio::use_awaitable);
}

}  // namespace detail

// All ten keys must be present and numeric. For example, an object whose "client_height" is "5"
// gives nullopt. Extra keys are ignored.
std::optional<ElementGeometry> ElementGeometry::from_json(const Json& json) {
    if (!json.is_object())
        return std::nullopt;
    ElementGeometry g;
    // This table maps each key to its member, so one loop fills and checks every field.
    const std::pair<const char*, double*> fields[] = {
        {"x", &g.x},
        {"y", &g.y},
        {"width", &g.width},
        {"height", &g.height},
        {"scroll_top", &g.scroll_top},
        {"scroll_left", &g.scroll_left},
        {"scroll_width", &g.scroll_width},
        {"scroll_height", &g.scroll_height},
        {"client_width", &g.client_width},
        {"client_height", &g.client_height},
    };
    for (const auto& [name, target] : fields) {
        auto it = json.find(name);
        if (it == json.end() || !it->is_number())
            return std::nullopt;
        *target = it->get<double>();
    }
    return g;
}

rt::Task<ScriptResult> ElementHandle::call(ElementOp op, Json args) const {
    // Plain function: the task keeps copies, not a pointer to this handle.
    return detail::await_host(
        link_, [id = id_, op, args = std::move(args)](Host& host, ResultCallback done) {
            host.element_call(id, op, args, std::move(done));
        });
}

rt::Task<ScriptResult> ElementHandle::scroll_into_view(bool smooth) const {
    // The host receives the arguments as an object, e.g. {"smooth": true}.
    return call(ElementOp::ScrollIntoView, Json{{"smooth", smooth}});
}

rt::Task<ScriptResult> ElementHandle::scroll_to(double top, double left, bool smooth) const {
    return call(ElementOp::ScrollTo, Json{{"top", top}, {"left", left}, {"smooth", smooth}});
}

rt::Task<ScriptResult> ElementHandle::focus() const {
    return call(ElementOp::Focus, Json::object());
}

rt::Task<ScriptResult> ElementHandle::measure() const {
    return call(ElementOp::Measure, Json::object());
}

rt::Task<ScriptResult> Page::eval(std::string script) const {
    return detail::await_host(link_, [script = std::move(script)](Host& host, ResultCallback done) {
        host.evaluate(script, std::move(done));
    });
}

rt::Task<std::optional<std::vector<std::string>>> Page::choose_files(std::string title,
                                                                     bool several) const {
    auto start = [title = std::move(title), several](Host& host, ResultCallback done) {
        host.choose_files(title, several, std::move(done));
    };
    auto answer = co_await detail::await_host(link_, std::move(start));
    // A failure, a cancel, a missing page and a non-array answer all give nullopt, so the caller
    // cannot tell them apart.
    if (!answer.ok || !answer.value.is_array())
        co_return std::nullopt;
    std::vector<std::string> paths;
    // Entries that are not strings are skipped, so ["a", 3, "b"] gives {"a", "b"}.
    for (const auto& path : answer.value) {
        if (path.is_string())
            paths.push_back(path.get<std::string>());
    }
    co_return paths;
}

void Page::start_window_drag() const {
    // With no host, these calls do nothing and report nothing.
    if (auto l = link_.lock(); l && l->host)
        l->host->start_window_drag();
}

void Page::toggle_maximized() const {
    if (auto l = link_.lock(); l && l->host)
        l->host->toggle_maximized();
}

Page use_page() {
    auto& scope = detail::require_scope("use_page");
    // A scope that has no renderer throws here, rather than returning a Page whose link is empty.
    if (scope.renderer() == nullptr)
        throw std::logic_error("use_page needs a mounted component");
    return Page(scope.renderer()->link());
}

}  // namespace telmor::ui

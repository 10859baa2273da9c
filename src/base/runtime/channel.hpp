#pragma once

#include <algorithm>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "base/runtime/net_runtime.hpp"

namespace telmor::rt {

// The deadline of `Channel::receive_until` came before an item.
struct DeadlineReached {};

// A bounded multi-producer, multi-consumer queue between threads and tasks.
// Senders wait while it is full (back-pressure); after close() receivers still get every item
// already queued, then an empty optional; sends fail. Waiting tasks can be cancelled.
// A sender held back by a full queue goes on once receivers have taken it down to half: a
// producer on another thread is then woken once per half a queue, not once per item taken.
template <typename T>
class Channel {
  public:
    explicit Channel(size_t capacity) : s_(std::make_shared<State>(capacity == 0 ? 1 : capacity)) {}

    // Waits for room; false when the channel is closed (the value is dropped).
    asio::awaitable<bool> send(T value) {
        return asio::async_initiate<const asio::use_awaitable_t<>&,
                                    void(boost::system::error_code, bool)>(
            [s = s_](auto handler, T v) { s->start_send(std::move(handler), std::move(v)); },
            asio::use_awaitable, std::move(value));
    }

    // Waits for an item; an empty optional once the channel is closed and drained.
    asio::awaitable<std::optional<T>> receive() {
        return asio::async_initiate<const asio::use_awaitable_t<>&,
                                    void(boost::system::error_code, std::optional<T>)>(
            [s = s_](auto handler) { s->start_receive(std::move(handler)); }, asio::use_awaitable);
    }

    // As receive(), but gives up at `deadline`. Which came first is settled under the channel's
    // lock, so an item taken from the channel is always the result: the safe way to wait for an
    // item or a time, where racing receive() against a timer would drop an item taken just as
    // the timer won.
    using Receipt = std::variant<std::optional<T>, DeadlineReached>;
    asio::awaitable<Receipt> receive_until(std::chrono::steady_clock::time_point deadline) {
        return asio::async_initiate<const asio::use_awaitable_t<>&,
                                    void(boost::system::error_code, Receipt)>(
            [s = s_](auto handler, std::chrono::steady_clock::time_point at) {
                s->start_receive_until(std::move(handler), at);
            },
            asio::use_awaitable, deadline);
    }

    // Never waits. False when full or closed; `value` is left untouched then.
    bool try_send(T& value) { return s_->try_send(value); }
    std::optional<T> try_receive() { return s_->try_receive(); }

    // For plain threads (a terminal reader, the log writer's callers): blocks while full.
    bool blocking_send(T value) { return s_->blocking_send(std::move(value)); }
    // For plain threads: blocks until an item arrives or the channel is closed and drained.
    std::optional<T> blocking_receive() { return s_->blocking_receive(); }
    // As blocking_receive, but gives up after `timeout` (then `timed_out` is set).
    template <typename Rep, typename Period>
    std::optional<T> blocking_receive_for(std::chrono::duration<Rep, Period> timeout,
                                          bool& timed_out) {
        return s_->blocking_receive_for(timeout, timed_out);
    }

    void close() { s_->close(); }
    bool is_closed() const { return s_->is_closed(); }
    size_t size() const { return s_->size(); }
    size_t capacity() const { return s_->capacity; }

  private:
    struct ReceiveWaiter {
        virtual ~ReceiveWaiter() = default;
        virtual void complete(boost::system::error_code ec, std::optional<T> value) = 0;
    };
    struct SendWaiter {
        explicit SendWaiter(T v) : value(std::move(v)) {}
        virtual ~SendWaiter() = default;
        virtual void complete(boost::system::error_code ec, bool sent) = 0;
        T value;
    };

    template <typename Handler, typename Base, typename... Args>
    struct Waiter final : Base {
        template <typename... A>
        Waiter(Handler h, A&&... a)
            : Base(std::forward<A>(a)...),
              handler(std::move(h)),
              work(asio::get_associated_executor(handler, net_executor())) {}
        template <typename Value>
        void finish(boost::system::error_code ec, Value result) {
            auto ex = work.get_executor();
            asio::post(ex, [h = std::move(handler), ec, v = std::move(result)]() mutable {
                h(ec, std::move(v));
            });
            work.reset();
        }
        void complete(boost::system::error_code ec, Args... value) override {
            finish(ec, std::move(value)...);
        }
        Handler handler;
        asio::executor_work_guard<asio::associated_executor_t<Handler, asio::any_io_executor>> work;
    };

    // A receiver with a deadline. Whoever removes it from the waiting list under the lock (an
    // arriving item, close, cancel or the timer) completes it, exactly once.
    template <typename Handler>
    struct TimedReceiver final : ReceiveWaiter {
        TimedReceiver(Handler h, std::chrono::steady_clock::time_point deadline)
            : handler(std::move(h)),
              work(asio::get_associated_executor(handler, net_executor())),
              timer(std::make_shared<asio::steady_timer>(asio::make_strand(net_executor()),
                                                         deadline)) {}
        void complete(boost::system::error_code ec, std::optional<T> value) override {
            // The timer is touched on its own strand only.
            asio::post(timer->get_executor(), [t = timer] { t->cancel(); });
            finish(ec, Receipt(std::in_place_index<0>, std::move(value)));
        }
        void expire() { finish({}, Receipt(std::in_place_index<1>)); }
        void finish(boost::system::error_code ec, Receipt receipt) {
            auto ex = work.get_executor();
            asio::post(ex, [h = std::move(handler), ec, r = std::move(receipt)]() mutable {
                h(ec, std::move(r));
            });
            work.reset();
        }
        Handler handler;
        asio::executor_work_guard<asio::associated_executor_t<Handler, asio::any_io_executor>> work;
        std::shared_ptr<asio::steady_timer> timer;
    };

    // Completions always go through the waiting task's executor, never inline under our lock.
    template <typename Handler, typename Value>
    static void post_completion(Handler handler, Value value) {
        auto ex = asio::get_associated_executor(handler, net_executor());
        asio::post(ex, [h = std::move(handler), v = std::move(value)]() mutable {
            h(boost::system::error_code{}, std::move(v));
        });
    }

    struct State : std::enable_shared_from_this<State> {
        explicit State(size_t cap) : capacity(cap), refill_at(cap / 2) {}
        const size_t capacity;
        // Held-back senders go on once the queue is down to this many items.
        const size_t refill_at;
        mutable std::mutex mutex;
        std::condition_variable cv;  // wakes blocking senders and receivers
        std::deque<T> items;
        std::deque<std::shared_ptr<ReceiveWaiter>> receivers;
        std::deque<std::shared_ptr<SendWaiter>> senders;
        // Counts the times the queue came down to `refill_at`: a blocking sender held back by a
        // full queue waits for the next one.
        uint64_t refills = 0;
        bool closed = false;

        // Senders queue behind those already held back, so they keep their order.
        bool has_room() const { return items.size() < capacity && senders.empty(); }

        // Called with the lock held after an item left: once the queue is down to `refill_at`,
        // the held-back senders go in, as many as fit, in their order.
        void admit_senders(std::unique_lock<std::mutex>& lock) {
            if (items.size() != refill_at)
                return;
            ++refills;
            std::vector<std::shared_ptr<SendWaiter>> admitted;
            while (!senders.empty() && items.size() < capacity) {
                admitted.push_back(std::move(senders.front()));
                senders.pop_front();
                items.push_back(std::move(admitted.back()->value));
            }
            lock.unlock();
            cv.notify_all();
            for (auto& w : admitted)
                w->complete({}, true);
            lock.lock();
        }

        // Called with the lock held after an item arrived: hand it to a waiting receiver.
        void feed_receiver(std::unique_lock<std::mutex>& lock) {
            if (!receivers.empty() && !items.empty()) {
                auto r = std::move(receivers.front());
                receivers.pop_front();
                std::optional<T> v = take_front(lock);
                lock.unlock();
                r->complete({}, std::move(v));
                lock.lock();
            }
            cv.notify_all();
        }

        // Called with the lock held: the first queued item, if any, letting a waiting sender in.
        std::optional<T> take_front(std::unique_lock<std::mutex>& lock) {
            if (items.empty())
                return std::nullopt;
            std::optional<T> v(std::move(items.front()));
            items.pop_front();
            admit_senders(lock);
            return v;
        }

        template <typename Handler>
        void start_send(Handler handler, T value) {
            std::unique_lock lock(mutex);
            if (closed) {
                lock.unlock();
                post_completion(std::move(handler), false);
                return;
            }
            if (has_room()) {
                items.push_back(std::move(value));
                feed_receiver(lock);
                lock.unlock();
                post_completion(std::move(handler), true);
                return;
            }
            auto slot = asio::get_associated_cancellation_slot(handler);
            auto w = std::make_shared<Waiter<Handler, SendWaiter, bool>>(std::move(handler),
                                                                         std::move(value));
            senders.push_back(w);
            if (slot.is_connected()) {
                slot.assign([self = this->shared_from_this(), weak = std::weak_ptr<SendWaiter>(w)](
                                asio::cancellation_type) { self->cancel_sender(weak); });
            }
        }

        template <typename Handler>
        void start_receive(Handler handler) {
            std::unique_lock lock(mutex);
            if (!items.empty() || closed) {
                std::optional<T> v = take_front(lock);
                lock.unlock();
                post_completion(std::move(handler), std::move(v));
                return;
            }
            auto slot = asio::get_associated_cancellation_slot(handler);
            auto w = std::make_shared<Waiter<Handler, ReceiveWaiter, std::optional<T>>>(
                std::move(handler));
            receivers.push_back(w);
            if (slot.is_connected()) {
                slot.assign([self = this->shared_from_this(),
                             weak = std::weak_ptr<ReceiveWaiter>(w)](asio::cancellation_type) {
                    self->cancel_receiver(weak);
                });
            }
        }

        template <typename Handler>
        void start_receive_until(Handler handler, std::chrono::steady_clock::time_point deadline) {
            std::unique_lock lock(mutex);
            if (!items.empty() || closed) {
                std::optional<T> v = take_front(lock);
                lock.unlock();
                post_completion(std::move(handler), Receipt(std::in_place_index<0>, std::move(v)));
                return;
            }
            if (deadline <= std::chrono::steady_clock::now()) {
                lock.unlock();
                post_completion(std::move(handler), Receipt(std::in_place_index<1>));
                return;
            }
            auto slot = asio::get_associated_cancellation_slot(handler);
            auto w = std::make_shared<TimedReceiver<Handler>>(std::move(handler), deadline);
            receivers.push_back(w);
            if (slot.is_connected()) {
                slot.assign([self = this->shared_from_this(),
                             weak = std::weak_ptr<ReceiveWaiter>(w)](asio::cancellation_type) {
                    self->cancel_receiver(weak);
                });
            }
            // The timer is only ever touched on its strand. Queued before the lock is released, so
            // a stop queued by whoever completes the receiver always comes after the wait.
            auto timer = w->timer;
            asio::post(timer->get_executor(), [timer, self = this->shared_from_this(),
                                               weak = std::weak_ptr<TimedReceiver<Handler>>(w)] {
                timer->async_wait([timer, self, weak](boost::system::error_code ec) {
                    if (ec)
                        return;  // stopped: the receiver already completed
                    if (auto expired = self->withdraw_receiver(weak))
                        static_cast<TimedReceiver<Handler>&>(*expired).expire();
                });
            });
        }

        // Takes a receiver off the waiting list; null when something else already completed it.
        std::shared_ptr<ReceiveWaiter> withdraw_receiver(const std::weak_ptr<ReceiveWaiter>& weak) {
            std::lock_guard lock(mutex);
            auto w = weak.lock();
            auto it = std::find(receivers.begin(), receivers.end(), w);
            if (!w || it == receivers.end())
                return nullptr;
            receivers.erase(it);
            return w;
        }

        void cancel_sender(const std::weak_ptr<SendWaiter>& weak) {
            std::unique_lock lock(mutex);
            auto w = weak.lock();
            auto it = std::find(senders.begin(), senders.end(), w);
            if (!w || it == senders.end())
                return;
            senders.erase(it);
            lock.unlock();
            w->complete(asio::error::operation_aborted, false);
        }

        void cancel_receiver(const std::weak_ptr<ReceiveWaiter>& weak) {
            if (auto w = withdraw_receiver(weak))
                w->complete(asio::error::operation_aborted, std::nullopt);
        }

        bool try_send(T& value) {
            std::unique_lock lock(mutex);
            if (closed || !has_room())
                return false;
            items.push_back(std::move(value));
            feed_receiver(lock);
            return true;
        }

        std::optional<T> try_receive() {
            std::unique_lock lock(mutex);
            return take_front(lock);
        }

        bool blocking_send(T value) {
            std::unique_lock lock(mutex);
            if (!has_room()) {
                const auto since = refills;
                cv.wait(lock, [&] { return closed || (refills != since && has_room()); });
            }
            if (closed)
                return false;
            items.push_back(std::move(value));
            feed_receiver(lock);
            return true;
        }

        std::optional<T> blocking_receive() {
            bool timed_out = false;
            return blocking_receive_for(std::chrono::hours(24 * 365), timed_out);
        }

        template <typename Rep, typename Period>
        std::optional<T> blocking_receive_for(std::chrono::duration<Rep, Period> timeout,
                                              bool& timed_out) {
            std::unique_lock lock(mutex);
            timed_out = !cv.wait_for(lock, timeout, [&] { return closed || !items.empty(); });
            return take_front(lock);
        }

        void close() {
            std::unique_lock lock(mutex);
            if (closed)
                return;
            closed = true;
            auto waiting_senders = std::move(senders);
            // Receivers only wait while the queue is empty, so each of them gets the end.
            auto waiting_receivers = std::move(receivers);
            senders.clear();
            receivers.clear();
            lock.unlock();
            cv.notify_all();
            for (auto& s : waiting_senders)
                s->complete({}, false);
            for (auto& r : waiting_receivers)
                r->complete({}, std::nullopt);
        }

        bool is_closed() const {
            std::lock_guard lock(mutex);
            return closed;
        }
        size_t size() const {
            std::lock_guard lock(mutex);
            return items.size();
        }
    };

    std::shared_ptr<State> s_;
};

}  // namespace telmor::rt

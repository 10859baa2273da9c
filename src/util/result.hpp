#pragma once

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace telmor::util {

// The failure side of a Result: a human-readable text ("Unix connect failed: ...").
struct Failure {
    std::string text;
};

inline Failure fail(std::string text) {
    return Failure{std::move(text)};
}

template <typename T>
class Result;

namespace detail {
template <typename U>
inline constexpr bool is_result = false;
template <typename T>
inline constexpr bool is_result<Result<T>> = true;
}  // namespace detail

// What a Result<T> may be built from as its value: anything T is built from, except failures
// and other results.
template <typename U, typename T>
concept ValueFor = std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Failure> &&
                   !detail::is_result<std::decay_t<U>>;

// A value or a failure text; the small stand-in for std::expected<T, std::string>.
template <typename T>
class [[nodiscard]] Result {
  public:
    using value_type = T;

    // A default value; async plumbing needs one on paths that never reach the caller.
    Result() : v_(std::in_place_index<0>) {}
    template <ValueFor<T> U = T>
    Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}
    Result(Failure failure) : v_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(v_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(v_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(v_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // The failure text; only meaningful when !ok().
    const std::string& error() const& {
        assert(!ok());
        return std::get<1>(v_).text;
    }
    std::string&& error() && {
        assert(!ok());
        return std::move(std::get<1>(v_).text);
    }

    template <typename U>
    T value_or(U&& fallback) const& {
        return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

  private:
    std::variant<T, Failure> v_;
};

// Success without a value.
struct Unit {
    friend bool operator==(Unit, Unit) = default;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Unit) {}
    Result(Failure failure) : failure_(std::move(failure)), ok_(false) {}

    bool ok() const noexcept { return ok_; }
    explicit operator bool() const noexcept { return ok_; }
    const std::string& error() const {
        assert(!ok_);
        return failure_.text;
    }

  private:
    Failure failure_;
    bool ok_ = true;
};

}  // namespace telmor::util

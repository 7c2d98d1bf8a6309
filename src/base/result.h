#pragma once
// The one way an I/O call reports how it went: a Result holds the value or the error that
// stopped it (a std::error_code, in the system category for calls that set errno). It reads
// like an optional (`if (r)`, `*r`, `r->`), so "nothing there" and "could not read it" are the
// same test for callers that treat them alike, and `error()` tells them apart for those that
// report it. Ignoring a Result is a compile-time warning.
#include <cerrno>
#include <system_error>
#include <utility>
#include <variant>

// The error errno holds now.
inline std::error_code lastError(int err = errno) { return {err, std::system_category()}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}  // NOLINT: a value converts implicitly
    Result(std::error_code error) : v_(error) {}

    bool has_value() const { return v_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& operator*() & { return std::get<0>(v_); }
    const T& operator*() const& { return std::get<0>(v_); }
    T&& operator*() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    // The error; an empty code when there is a value.
    std::error_code error() const { return has_value() ? std::error_code() : std::get<1>(v_); }
    template <class U>
    T value_or(U&& other) const& {
        return has_value() ? std::get<0>(v_) : static_cast<T>(std::forward<U>(other));
    }

private:
    std::variant<T, std::error_code> v_;
};

// Success or the error.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(std::error_code error) : error_(error) {}

    bool has_value() const { return !error_; }
    explicit operator bool() const { return has_value(); }
    std::error_code error() const { return error_; }

private:
    std::error_code error_;
};

#pragma once
// Failures at the framework's edges are values: a Result carries either the
// value or an Error with a text; the caller decides what is fatal.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace fw {

struct Error {
    std::string message;
    // Set when the failure is an operating-system error.
    std::optional<int> os_code = std::nullopt;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    T& operator*() & { return value(); }

    const Error& error() const { return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return ok(); }
    const Error& error() const { return error_; }

private:
    Error error_;
    bool failed_ = false;
};

inline Result<void> success() { return {}; }
inline Error fail(std::string message) { return Error{std::move(message)}; }

}  // namespace fw

#pragma once
// A value or a CoreError: failures are values, never exceptions across a module edge.

#include <optional>
#include <utility>
#include <variant>

#include "core/errors.hpp"

namespace halvern {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(CoreError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }

  const CoreError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, CoreError> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(CoreError error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const CoreError& error() const { return *error_; }

 private:
  std::optional<CoreError> error_;
};

using Status = Result<void>;

}  // namespace halvern

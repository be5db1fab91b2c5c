#pragma once
// A small success-or-error value: start-up steps hand their errors back to the
// start-up sequence, which decides what is fatal.
#include <string>
#include <utility>
#include <variant>

namespace tellaro {

struct Error {
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Error error) : value_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(value_); }
  explicit operator bool() const { return ok(); }

  T& value() { return std::get<T>(value_); }
  const T& value() const { return std::get<T>(value_); }
  const Error& error() const { return std::get<Error>(value_); }

 private:
  std::variant<T, Error> value_;
};

using Status = Result<std::monostate>;

inline Status success() { return std::monostate{}; }

}  // namespace tellaro

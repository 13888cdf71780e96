// A value or the reason there is none: the one shape of a result that can fail, so that a
// failure always carries its words (UTF-8, for a log or a message) and is never mistaken for
// a success.
//   Result<FileOnDisk> Resolve(...) { ...; return Failure{"not in the host database"}; }
//   if (auto r = Resolve(id)) Use(*r); else Log(r.reason());
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace platform {

struct Failure {
  std::string reason;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}        // NOLINT: a value is a success
  Result(Failure f) : reason_(std::move(f.reason)) {}  // NOLINT: a failure converts too

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T&& operator*() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // Why there is no value (empty for a success).
  const std::string& reason() const { return reason_; }

 private:
  std::optional<T> value_;
  std::string reason_;
};

// A success that carries nothing, or the reason of a failure.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure f) : failed_(true), reason_(std::move(f.reason)) {}  // NOLINT
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& reason() const { return reason_; }

 private:
  bool failed_ = false;
  std::string reason_;
};

using Status = Result<void>;

}  // namespace platform

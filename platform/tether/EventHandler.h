// SPDX-License-Identifier: GPL-3.0-or-later
// TEventHandler: an event member that one thread may assign while another raises it.
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>

template <typename TSignature> class TEventHandler;

/// Holds a std::function behind a lock: assigning it from the owner's thread and raising it
/// on the communication thread need no other agreement about when handlers are set. Raising
/// takes a copy, so a handler may replace itself while it runs.
template <typename R, typename... TArgs> class TEventHandler<R(TArgs...)> {
public:
  using TFunction = std::function<R(TArgs...)>;

  TEventHandler() = default;
  TEventHandler(const TEventHandler &) = delete;
  TEventHandler &operator=(const TEventHandler &) = delete;

  template <typename F>
    requires std::constructible_from<TFunction, F>
  TEventHandler &operator=(F &&Handler) {
    TFunction New(std::forward<F>(Handler));
    const std::lock_guard Lock(fMutex);
    fHandler.swap(New);
    return *this; // the old handler dies outside the lock, with New
  }

  [[nodiscard]] TFunction Get() const {
    const std::lock_guard Lock(fMutex);
    return fHandler;
  }
  explicit operator bool() const { return static_cast<bool>(Get()); }
  /// Raises std::bad_function_call when no handler is set, as std::function does.
  R operator()(TArgs... Args) const { return Get()(std::forward<TArgs>(Args)...); }

private:
  mutable std::mutex fMutex;
  TFunction fHandler;
};

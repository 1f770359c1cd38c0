// SPDX-License-Identifier: GPL-3.0-or-later
// Runs event handlers so that an exception escaping one is reported and the program goes on.
#pragma once

#include <exception>
#include <string_view>
#include <utility>

/// Writes one line to standard error: the program, where the error arose and its message.
/// Never shows a dialog: a remote peer could otherwise put one on the screen.
void ReportHandlerError(std::string_view Where, std::exception_ptr Error) noexcept;

/// Writes one line to standard error, as ReportHandlerError does, for a request a handler
/// refused without raising: Why says what was wrong with it.
void ReportHandlerRefusal(std::string_view Where, std::string_view Why) noexcept;

/// Calls Handler; an exception escaping it is reported under Where, not propagated. Qt's
/// frames are not exception-safe, so every handler Qt calls runs inside one of these.
template <class THandler> void CallReported(std::string_view Where, THandler &&Handler) noexcept {
  try {
    std::forward<THandler>(Handler)();
  } catch (...) {
    ReportHandlerError(Where, std::current_exception());
  }
}

/// A slot for connect that calls Receiver->*Method with the signal's arguments inside
/// CallReported, e.g. connect(button, &QToolButton::clicked, this,
/// Reported("btnFullScreen.clicked", this, &TfrmMain::btnFullScreenClick)). Where must be a
/// literal or otherwise outlive the connection.
template <class TReceiver, class... TParams>
auto Reported(std::string_view Where, TReceiver *Receiver, void (TReceiver::*Method)(TParams...)) {
  return [Where, Receiver, Method](TParams... Args) {
    CallReported(Where, [&] { (Receiver->*Method)(std::forward<TParams>(Args)...); });
  };
}

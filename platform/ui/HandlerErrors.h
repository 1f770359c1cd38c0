// Calls event handlers so that an exception escaping one is reported and the program goes on.
#pragma once

#include <exception>
#include <string_view>
#include <utility>

class TComponent;

/// Writes one line to standard error: the program, where the error arose and its message.
/// Never shows a dialog: a remote peer could otherwise put one on the screen.
void ReportHandlerError(std::string_view Where, std::exception_ptr Error) noexcept;
/// Where is Source's name and the event's name, e.g. "viewport.OnPaint".
void ReportHandlerError(const TComponent &Source, std::string_view EventName,
                        std::exception_ptr Error) noexcept;

/// Calls Event when it is set; an exception escaping it is reported, not propagated.
template <class TEvent, class... TArgs>
void CallEvent(const TEvent &Event, const TComponent &Source, std::string_view EventName,
               TArgs &&...Args) noexcept {
  if (!Event)
    return;
  try {
    Event(std::forward<TArgs>(Args)...);
  } catch (...) {
    ReportHandlerError(Source, EventName, std::current_exception());
  }
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The one-line report of an exception that escaped an event handler.
#include "HandlerErrors.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

namespace {

std::string Describe(std::exception_ptr Error) {
  try {
    if (Error)
      std::rethrow_exception(Error);
    return "unknown error";
  } catch (const std::exception &E) {
    return E.what();
  } catch (...) {
    return "unknown error";
  }
}

std::string OneLine(std::string Text) {
  for (auto &Char : Text)
    if (Char == '\n' || Char == '\r')
      Char = ' ';
  return Text;
}

} // namespace

void ReportHandlerError(std::string_view Where, std::exception_ptr Error) noexcept {
  try {
    const std::string Program =
        QCoreApplication::instance() ? QCoreApplication::applicationName().toStdString() : "error";
    const std::string Line =
        Program + ": error in " + std::string(Where) + ": " + OneLine(Describe(Error)) + "\n";
    std::fputs(Line.c_str(), stderr);
    std::fflush(stderr);
  } catch (...) {
    std::fputs("error in an event handler\n", stderr); // out of memory while reporting
  }
}

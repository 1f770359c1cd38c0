// SPDX-License-Identifier: GPL-3.0-or-later
// The one-line report of an exception that escaped an event handler, or of a refused request.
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

// "Program: What Where: Text", on one line.
void SayOnOneLine(std::string_view What, std::string_view Where, std::string Text) {
  const std::string Program =
      QCoreApplication::instance() ? QCoreApplication::applicationName().toStdString() : "error";
  const std::string Line =
      Program + ": " + std::string(What) + " " + std::string(Where) + ": " + OneLine(std::move(Text)) + "\n";
  std::fputs(Line.c_str(), stderr);
  std::fflush(stderr);
}

} // namespace

void ReportHandlerError(std::string_view Where, std::exception_ptr Error) noexcept {
  try {
    SayOnOneLine("error in", Where, Describe(Error));
  } catch (...) {
    std::fputs("error in an event handler\n", stderr); // out of memory while reporting
  }
}

void ReportHandlerRefusal(std::string_view Where, std::string_view Why) noexcept {
  try {
    SayOnOneLine("refused in", Where, std::string(Why));
  } catch (...) {
    std::fputs("a request was refused\n", stderr);
  }
}

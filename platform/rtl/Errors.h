// SPDX-License-Identifier: GPL-3.0-or-later
// The runtime errors that scene and framework code raise, as C++ exceptions.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

/// A value outside the range its target can hold (an array length of 2^31 or more).
class ERangeError : public std::out_of_range {
public:
  using std::out_of_range::out_of_range;
};

/// Memory for a requested size could not be obtained.
class EOutOfMemory : public std::bad_alloc {
public:
  explicit EOutOfMemory(std::string Message) : fMessage(std::move(Message)) {}
  [[nodiscard]] const char *what() const noexcept override { return fMessage.c_str(); }

private:
  std::string fMessage;
};

/// A stream held fewer bytes than a reader needed.
class EReadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// A stream refused bytes written to it.
class EWriteError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

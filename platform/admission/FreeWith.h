// SPDX-License-Identifier: GPL-3.0-or-later
// The deleter that lets a unique_ptr own a libcrypto object and free it with its own function.
#pragma once

namespace Admission {

template <auto Free> struct TFreeWith {
  template <typename T> void operator()(T *Item) const { Free(Item); }
};

} // namespace Admission

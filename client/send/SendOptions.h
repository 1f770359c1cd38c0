// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of tolvane-send.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

enum class TSendMode : std::uint8_t { smList, smRecording, smDemo, smUnpair, smForget };

struct TSendOptions {
  TSendMode Mode = TSendMode::smRecording;
  std::string Recording;
  std::vector<std::string> Hosts;          ///< unicast discovery targets
  std::string Name;                        ///< the desktop to pick, by its announced name
  std::chrono::milliseconds Timeout{2000}; ///< how long discovery collects replies
  bool Broadcast = true;
  std::uint16_t Port = 0; ///< discovery port; 0 is the default one
  std::uint16_t TcpPort = 0; ///< where a --host that gave no discovery reply is tried; 0: the default
  bool Quiet = false;
  std::string Code;   ///< the six digits a desktop shows for this device; empty: none
  std::string Forget; ///< for --forget: the desktop's name; empty: every desktop
};

struct THelpRequested {};
struct TVersionRequested {};
struct TUsageError {
  std::string Message;
};

/// Parses argv; the result is the options, a request for help, or what was wrong.
std::variant<TSendOptions, THelpRequested, TVersionRequested, TUsageError> ParseSendOptions(int argc, char **argv);

extern const char *const cSendUsage;

// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandReplay.h"

TStrokeBrush PenBefore(std::span<const TCanvasCommand> Commands, std::size_t Index) {
  for (std::size_t idx = Index; idx-- > 0;)
    if (Commands[idx].Kind == TCanvasCommandKind::ckPen)
      return Commands[idx].PenBrush();
  return {};
}

void ReplayCommands(std::span<const TCanvasCommand> Commands, TCanvas &Canvas) {
  for (const TCanvasCommand &Command : Commands) {
    switch (Command.Kind) {
    case TCanvasCommandKind::ckLine:
      Canvas.DrawLine(Command.From(), Command.To(), Command.Opacity());
      break;
    case TCanvasCommandKind::ckPen:
      Canvas.Stroke() = Command.PenBrush();
      break;
    case TCanvasCommandKind::ckClear:
      Canvas.ClearRect(Command.Rect(), Command.ClearColor());
      break;
    }
  }
}

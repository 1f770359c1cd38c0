// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandReplay.h"

// Turns each recorded command back into the canvas call for its kind: lines and clears draw at
// once, while a pen command only sets the brush for later lines.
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

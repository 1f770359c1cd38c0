// SPDX-License-Identifier: GPL-3.0-or-later
// tolvane-render: renders a recording of scene actions to a PNG image, exactly as the
// desktop's drawing surface would show it at that size.
#include "recording/Recording.h"
#include "ui/canvas/PainterCanvas.h"

#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Parses the command line, plays the recording into a scene, paints that scene onto an image and
// saves it as PNG. Each stage runs only if the one before succeeded, and each kind of failure has
// its own exit status. The output path is not touched until rendering is over.
constexpr int cMaxSide = 16384; // QImage and QPainter stay reliable below this

// Scripts see these values and cUsage lists them, so the two must change together.
enum TExitCode : int { ecOk = 0, ecUsage = 2, ecBadRecording = 3, ecCannotWrite = 4 };

constexpr const char *cUsage =
    "Usage: tolvane-render RECORDING [--size WIDTHxHEIGHT] -o OUTPUT.png\n"
    "\n"
    "Renders a recording (scene action streams back to back, as sent in \"SceneUpdate\"\n"
    "resources; described in " TOLVANE_DOC_DIR "/recording.md) onto a new drawing\n"
    "of the given size and writes it as a PNG image.\n"
    "\n"
    "  --size WxH      size of the drawing surface in pixels (default 640x431, the desktop's\n"
    "                  surface at start); each side 1 to 16384\n"
    "  -o, --output F  the PNG file to write; it is replaced only when rendering succeeds\n"
    "  -h, --help      show this text\n"
    "      --version   show the version\n"
    "\n"
    "Exit status: 0 written; 2 usage error; 3 recording missing, unreadable or malformed\n"
    "(the message names the action's index and byte offset); 4 output not writable.\n";

struct TOptions {
  std::string Recording;
  std::string Output;
  int Width = 640;
  int Height = 431;
};

// Parses as a signed int, so "-5" is read and then fails the lower bound. Value may already be
// overwritten when this returns false; the caller must give up then, as main does.
bool ParseSide(std::string_view Text, int &Value) {
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  return Error == std::errc() && End == Text.data() + Text.size() && Value >= 1 && Value <= cMaxSide;
}

bool ParseSize(std::string_view Text, TOptions &Options) {
  // Splits at the first x: "800x600" gives 800 and 600, while "800x600x2" fails because the second
  // side, "600x2", is not all digits.
  const auto Cross = Text.find('x');
  return Cross != std::string_view::npos && ParseSide(Text.substr(0, Cross), Options.Width) &&
         ParseSide(Text.substr(Cross + 1), Options.Height);
}

int UsageError(const std::string &Message) {
  std::fprintf(stderr, "tolvane-render: %s\nTry 'tolvane-render --help'.\n", Message.c_str());
  return ecUsage;
}

} // namespace

int main(int argc, char **argv) {
  TOptions Options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view Arg = argv[i];
    const bool HasValue = i + 1 < argc;
    if (Arg == "-h" || Arg == "--help") {
      std::fputs(cUsage, stdout);
      return ecOk;
    }
    if (Arg == "--version") {
      std::puts("tolvane-render " TOLVANE_VERSION);
      return ecOk;
    }
    if (Arg == "--size") {
      // The order matters: argv[++i] is evaluated only when a next argument exists.
      if (!HasValue || !ParseSize(argv[++i], Options))
        return UsageError("--size needs WIDTHxHEIGHT, each side 1 to 16384");
    } else if (Arg == "-o" || Arg == "--output") {
      if (!HasValue)
        return UsageError(std::string(Arg) + " needs a file name");
      Options.Output = argv[++i];
    } else if (Arg.starts_with("-") && Arg != "-") {
      // A lone "-" is not an option; it falls through and is taken as the recording's file name.
      return UsageError("unknown option " + std::string(Arg));
    } else if (Options.Recording.empty()) {
      Options.Recording = Arg;
    } else {
      return UsageError("only one recording can be rendered");
    }
  }
  if (Options.Recording.empty())
    return UsageError("no recording given");
  if (Options.Output.empty())
    return UsageError("no output file given (-o OUTPUT.png)");

  TScene Scene;
  try {
    // The whole recording is parsed before the loop adds its first action, so a malformed one
    // never gets as far as the image.
    for (const auto &Entry : ParseRecording(ReadRecordingFile(Options.Recording)))
      Scene.AddAction(Entry.Action);
  } catch (const ERecordingError &Error) {
    std::fprintf(stderr, "tolvane-render: %s: %s\n", Options.Recording.c_str(), Error.what());
    return ecBadRecording;
  }

  QImage Image(Options.Width, Options.Height, QImage::Format_ARGB32_Premultiplied);
  {
    // The painter must be destroyed before the image is saved, which is why it lives in a block of
    // its own. Canvas is declared after it and so goes first.
    QPainter Painter(&Image);
    TPainterCanvas Canvas(Painter, Options.Width, Options.Height);
    Scene.Render(Canvas, {0, 0, static_cast<float>(Options.Width), static_cast<float>(Options.Height)});
  }

  // QSaveFile writes beside the target and renames on commit: a failure leaves no file.
  QSaveFile File(QString::fromStdString(Options.Output));
  // The steps stop at the first failure. If encoding fails, commit is not reached and QSaveFile's
  // destructor drops the temporary file, leaving an existing output as it was.
  if (!File.open(QIODevice::WriteOnly) || !Image.save(&File, "PNG") || !File.commit()) {
    std::fprintf(stderr, "tolvane-render: cannot write %s: %s\n", Options.Output.c_str(),
                 File.errorString().toStdString().c_str());
    return ecCannotWrite;
  }
  return ecOk;
}

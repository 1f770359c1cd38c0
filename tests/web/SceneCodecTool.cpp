// SPDX-License-Identifier: GPL-3.0-or-later
// scene_codec_tool: the C++ scene codec for the page's script tests. "encode" reads a JSON
// array of actions on standard input and prints each one's bytes as a hex line; "decode"
// reads hex lines and prints the actions as a JSON array; "progress" reads hex lines of
// stroke-in-progress messages and prints them as a JSON array (null for one that does not decode).
// A stroke's or a message's "widths" are listed when it has them. "view" reads a JSON board
// ({"background", "actions", "mine"}) and prints the view messages a device is told of it:
// the whole board, each action as kept, a drop, the background, ink and its end.
#include "board/BoardView.h"
#include "ink/InkProgress.h"
#include "rtl/Stream.h"
#include "scene/uScene.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

namespace {

QJsonArray Widths(const std::vector<float> &Values) {
  QJsonArray Out;
  for (const float Value : Values)
    Out << static_cast<double>(Value);
  return Out;
}

std::string ReadAll() { return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()}; }

TSceneAction ActionOf(const QJsonObject &Object) {
  TSceneAction Action;
    Action.Action = static_cast<TSceneActionType>(Object.value(QStringLiteral("kind")).toInt());
    Action.Data = static_cast<std::uint64_t>(Object.value(QStringLiteral("data")).toDouble());
    const QJsonArray Points = Object.value(QStringLiteral("points")).toArray();
    Action.PointCount = static_cast<std::uint32_t>(Points.size() / 2);
    for (qsizetype I = 0; I + 1 < Points.size(); I += 2)
      Action.Points.push_back({static_cast<float>(Points[I].toDouble()), static_cast<float>(Points[I + 1].toDouble())});
    for (const auto &Width : Object.value(QStringLiteral("widths")).toArray())
      Action.Widths.push_back(static_cast<float>(Width.toDouble()));
  return Action;
}

void PrintHex(const std::vector<std::uint8_t> &Bytes) {
  std::printf("%s\n", QByteArray(reinterpret_cast<const char *>(Bytes.data()), static_cast<qsizetype>(Bytes.size()))
                          .toHex()
                          .constData());
}

int Encode() {
  const QJsonArray Actions = QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll())).array();
  for (const auto &Entry : Actions) {
    const TSceneAction Action = ActionOf(Entry.toObject());
    TMemoryStream Stream;
    TScene::ActionToStream(Action, Stream);
    PrintHex(Stream.TakeBytes());
  }
  return 0;
}

int View() {
  const QJsonObject Board = QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll())).object();
  std::vector<TSceneAction> Actions;
  for (const auto &Entry : Board.value(QStringLiteral("actions")).toArray())
    Actions.push_back(ActionOf(Entry.toObject()));
  std::vector<bool> Mine;
  for (const auto &Entry : Board.value(QStringLiteral("mine")).toArray())
    Mine.push_back(Entry.toBool());
  const auto Background = static_cast<TAlphaColor>(Board.value(QStringLiteral("background")).toDouble());
  PrintHex(EncodeBoardView(Background, Actions, Mine));
  for (std::size_t I = 0; I < Actions.size(); ++I)
    PrintHex(EncodeKeptView(Actions[I], I < Mine.size() && Mine[I]));
  PrintHex(EncodeDroppedView(1, 2));
  PrintHex(EncodeBackgroundView(Background));
  PrintHex(EncodeInkView(7, {.Stroke = 3, .First = 0, .Color = 0xFF112233, .Width = 9, .Points = {{0.25F, 0.5F}, {0.75F, 1}}}));
  PrintHex(EncodeInkEndView(7));
  return 0;
}

int Decode() {
  QJsonArray Out;
  std::string Line;
  while (std::getline(std::cin, Line)) {
    const QByteArray Bytes = QByteArray::fromHex(QByteArray::fromStdString(Line));
    TMemoryStream Stream(std::vector<std::uint8_t>(Bytes.begin(), Bytes.end()));
    TSceneAction Action;
    TScene::ActionFromStream(Action, Stream);
    QJsonArray Points;
    for (std::uint32_t I = 0; I < Action.PointCount; ++I)
      Points << static_cast<double>(Action.Points[I].X) << static_cast<double>(Action.Points[I].Y);
    QJsonObject Decoded{{QStringLiteral("kind"), static_cast<int>(Action.Action)},
                        {QStringLiteral("data"), static_cast<double>(Action.Data & 0xffffffffu)},
                        {QStringLiteral("points"), Points},
                        {QStringLiteral("rest"), static_cast<double>(Stream.Size() - Stream.Position())}};
    if (!Action.Widths.empty())
      Decoded.insert(QStringLiteral("widths"), Widths(Action.Widths));
    Out.append(Decoded);
  }
  std::printf("%s\n", QJsonDocument(Out).toJson(QJsonDocument::Compact).constData());
  return 0;
}

int Progress() {
  QJsonArray Out;
  std::string Line;
  while (std::getline(std::cin, Line)) {
    const QByteArray Bytes = QByteArray::fromHex(QByteArray::fromStdString(Line));
    const auto Message = DecodeInkProgress(
        std::span(reinterpret_cast<const std::uint8_t *>(Bytes.constData()), static_cast<std::size_t>(Bytes.size())));
    if (!Message) {
      Out.append(QJsonValue());
      continue;
    }
    QJsonArray Points;
    for (const TPointF &Point : Message->Points)
      Points << static_cast<double>(Point.X) << static_cast<double>(Point.Y);
    QJsonObject Decoded{{QStringLiteral("stroke"), static_cast<double>(Message->Stroke)},
                        {QStringLiteral("first"), static_cast<double>(Message->First)},
                        {QStringLiteral("colour"), static_cast<double>(Message->Color)},
                        {QStringLiteral("width"), static_cast<double>(Message->Width)},
                        {QStringLiteral("cancel"), Message->Cancel},
                        {QStringLiteral("points"), Points}};
    if (!Message->Widths.empty())
      Decoded.insert(QStringLiteral("widths"), Widths(Message->Widths));
    Out.append(Decoded);
  }
  std::printf("%s\n", QJsonDocument(Out).toJson(QJsonDocument::Compact).constData());
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  const std::string Mode = argc > 1 ? argv[1] : "";
  if (Mode == "encode")
    return Encode();
  if (Mode == "decode")
    return Decode();
  if (Mode == "progress")
    return Progress();
  if (Mode == "view")
    return View();
  std::fprintf(stderr, "usage: scene_codec_tool encode|decode|progress|view\n");
  return 2;
}

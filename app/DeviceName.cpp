// SPDX-License-Identifier: GPL-3.0-or-later
// Cleaning and cutting a device's name for the screen.
#include "DeviceName.h"

#include <QList>
#include <QTextBoundaryFinder>

namespace {

constexpr char32_t cZeroWidthNonJoiner = 0x200C;
constexpr char32_t cZeroWidthJoiner = 0x200D;

} // namespace

QString ShownDeviceName(const QString &Name) {
  QString Clean;
  Clean.reserve(Name.size());
  // A lone surrogate comes out as the replacement character.
  for (const char32_t Code : Name.toUcs4()) {
    switch (QChar::category(Code)) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      Clean += QLatin1Char(' ');
      break;
    case QChar::Other_Format:
      // U+202A to U+202E, U+2066 to U+2069, U+200E, U+200F, U+061C and the invisible ones.
      if (Code == cZeroWidthJoiner || Code == cZeroWidthNonJoiner)
        Clean += QString::fromUcs4(&Code, 1);
      break;
    default:
      Clean += QString::fromUcs4(&Code, 1);
      break;
    }
  }
  Clean = Clean.simplified();
  QTextBoundaryFinder Graphemes(QTextBoundaryFinder::Grapheme, Clean);
  int Count = 0;
  for (qsizetype End = Graphemes.toNextBoundary(); End > 0; End = Graphemes.toNextBoundary()) {
    if (++Count == cShownNameLength && End < Clean.size()) {
      // One grapheme less than the room, for the ellipsis.
      Graphemes.toPreviousBoundary();
      return Clean.left(Graphemes.position()).trimmed() + QChar(0x2026);
    }
  }
  return Clean;
}

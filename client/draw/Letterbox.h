// SPDX-License-Identifier: GPL-3.0-or-later
// Holds the drawing surface at the desktop's aspect, centred, with bars around it: a stroke
// then takes the same shape on the desktop as where it was drawn.
#pragma once

#include <QWidget>

#include <optional>

class TLetterbox final : public QWidget {
public:
  /// Content becomes a child of the letterbox.
  explicit TLetterbox(QWidget *Content, QWidget *Parent = nullptr);

  /// Width over height to keep; nothing: the content fills the letterbox.
  void SetAspect(std::optional<double> Aspect);
  [[nodiscard]] std::optional<double> Aspect() const { return fAspect; }
  /// Where the content goes in a letterbox of Size: the largest rectangle of the aspect.
  [[nodiscard]] static QRect Fit(QSize Size, std::optional<double> Aspect);

protected:
  void resizeEvent(QResizeEvent *Event) override;

private:
  void Place();

  QWidget *fContent; // owned through Qt's parent chain
  std::optional<double> fAspect;
};

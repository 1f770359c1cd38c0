// The layout that places a widget's children by their Align: edges first, then the client.
#pragma once

#include <QLayout>

#include <memory>
#include <vector>

/// Children aligned to the top take the full width at their own height, stacked from the
/// top in the order they were added; then those aligned left take what height is left at
/// their own width; then client-aligned ones fill the rest. Hidden children take no room,
/// so hiding a bar lets the client grow. Children that are not TControls, or are aligned
/// alNone, keep their own bounds.
class TControlAligner final : public QLayout {
public:
  /// The aligner of Parent, made on first use.
  static TControlAligner &Of(QWidget &Parent);

  ~TControlAligner() override;

  void addItem(QLayoutItem *Item) override;
  [[nodiscard]] int count() const override;
  [[nodiscard]] QLayoutItem *itemAt(int Index) const override;
  QLayoutItem *takeAt(int Index) override;
  void setGeometry(const QRect &Rect) override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSize() const override;

private:
  explicit TControlAligner(QWidget &Parent);

  std::vector<std::unique_ptr<QLayoutItem>> fItems;
};

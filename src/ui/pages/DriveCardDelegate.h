#pragma once
// TDriveCardDelegate: draws each row of the drive list as a card (icon, check box, caption,
// used-space bar, "free of" line) and toggles the row's check when the card is clicked or
// Space is pressed on it. Texts that do not fit are elided and shown whole as a tool tip.
// GUI thread only.

#include <QStyledItemDelegate>

namespace brindle {

class TDriveCardDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr int kCardWidth = 260;
  static constexpr int kCardHeight = 72;

  explicit TDriveCardDelegate(QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                               const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
};

}  // namespace brindle

/*
 * Draws each drive row as a fixed-size card from the model's display, decoration, check-state,
 * used-percent and size-text roles. A left-button release inside the card, or Space or Select, on
 * a checkable row toggles its check through setData. Tool tip events show the full caption or size
 * line only where paint would elide it. paint and helpEvent use the same rectangle helpers and
 * fonts, so the tip zones line up with what was drawn.
 */
#include "ui/pages/DriveCardDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include "ui/Theme.h"
#include "ui/models/DriveListModel.h"

namespace brindle {
namespace {

// Places inside a card, relative to its top left corner.
const QRect kIconRect{16, 14, 32, 32};
// Check box, then the used-space bar under it in the same column starting at x 64. Offset moves
// these places onto a card.
const QRect kCheckRect{64, 12, 16, 16};
const QRect kBarRect{64, 34, 180, 10};
constexpr int kCaptionLeft = 90;
constexpr int kCaptionTop = 10;
constexpr int kSizeTextTop = 48;
constexpr int kTextRight = 8;

const QColor kCardColor{0x5A, 0x5A, 0x5A};
const QColor kCardHoverColor{0x66, 0x66, 0x66};
const QColor kBarBackColor{0x2B, 0x2B, 0x2B};
const QColor kBarUsedColor{0x26, 0xA0, 0xDA};
const QColor kBarFullColor{0xDA, 0x3B, 0x26};

// The caption starts right of the check box and ends 8 px before the card's edge. A 260 px item
// gives a 259 px card and 259 - 90 - 8 = 161 px of caption.
QRect CaptionRect(const QRect& card) {
  return {card.left() + kCaptionLeft, card.top() + kCaptionTop,
          card.width() - kCaptionLeft - kTextRight, 20};
}

// The size line starts in the check box's column, below the bar. With a 259 px card it is 259 - 64
// - 8 = 187 px wide.
QRect SizeTextRect(const QRect& card) {
  return {card.left() + kCheckRect.left(), card.top() + kSizeTextTop,
          card.width() - kCheckRect.left() - kTextRight, 18};
}

QRect Offset(const QRect& place, const QRect& card) {
  return place.translated(card.topLeft());
}

// Fits uses the same font measure as elidedText in paint, so a tip appears exactly when the drawn
// text was shortened.
bool Fits(const QFont& font, const QString& text, int width) {
  return QFontMetrics(font).horizontalAdvance(text) <= width;
}

}  // namespace

TDriveCardDelegate::TDriveCardDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize TDriveCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // Every card has the same size, whatever the row.
  return {kCardWidth, kCardHeight};
}

void TDriveCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  // The painter is shared with the other items, so the pen and font set below are undone by
  // restore.
  painter->save();
  // One pixel off the right and bottom, so that the outlines drawn below stay inside the item's
  // rectangle.
  const QRect card = option.rect.adjusted(0, 0, -1, -1);
  const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  const bool hovered = (option.state & QStyle::State_MouseOver) != 0;
  painter->fillRect(card, hovered ? kCardHoverColor : kCardColor);
  if (checked) {
    painter->setPen(QPen(kMarkerColor.lighter(150), 2));
    painter->drawRect(card.adjusted(1, 1, -1, -1));
  }
  if ((option.state & QStyle::State_HasFocus) != 0) {
    painter->setPen(QPen(Qt::white, 1, Qt::DotLine));
    // The dotted focus frame sits 3 px in, inside the 2 px check outline.
    painter->drawRect(card.adjusted(3, 3, -3, -3));
  }

  const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
  if (!icon.isNull()) icon.paint(painter, Offset(kIconRect, card));

  QStyleOptionButton box;
  box.rect = Offset(kCheckRect, card);
  box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
  box.palette = option.palette;
  const QWidget* widget = option.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  // Only the look of a check box is drawn, with no widget behind it. Clicks reach the row through
  // editorEvent.
  style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);

  const QFont captionFont = WizardFont(13, true);
  painter->setFont(captionFont);
  painter->setPen(Qt::white);
  const QRect captionRect = CaptionRect(card);
  painter->drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(captionFont)
                        .elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                    captionRect.width()));

  const QRect bar = Offset(kBarRect, card);
  painter->fillRect(bar, kBarBackColor);
  const int used = index.data(TDriveListModel::UsedPercentRole).toInt();
  if (used > 0) {
    QRect filled = bar;
    // Integer scaling: used 45 gives 180 * 45 / 100 = 81 px. From 90 on, the full color is used.
    filled.setWidth(bar.width() * used / 100);
    painter->fillRect(filled, used >= 90 ? kBarFullColor : kBarUsedColor);
  }

  const QFont textFont = WizardFont(12);
  painter->setFont(textFont);
  const QRect sizeRect = SizeTextRect(card);
  painter->drawText(
      sizeRect, Qt::AlignLeft | Qt::AlignVCenter,
      QFontMetrics(textFont).elidedText(index.data(TDriveListModel::SizeTextRole).toString(),
                                        Qt::ElideRight, sizeRect.width()));
  painter->restore();
}

// The whole card is the check box's label: a click anywhere on it, or Space, toggles the row.
bool TDriveCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
  // Returning false leaves the event unhandled, so rows that are not checkable never toggle.
  if ((model->flags(index) & Qt::ItemIsUserCheckable) == 0) return false;
  // Qt's event types are an open set: plain comparisons, not a switch over all of them.
  bool toggle = false;
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Only the release counts, and only inside this card, so a press that is dragged off does not
    // toggle.
    toggle = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
  } else if (type == QEvent::MouseButtonDblClick) {
    return true;  // swallowed: a double click is two toggles, not an edit request
  } else if (type == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    toggle = key->key() == Qt::Key_Space || key->key() == Qt::Key_Select;
  }
  if (!toggle) return false;
  const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  // The new state is the opposite of the role's current value. setData's result is returned, so a
  // model that refuses leaves the event unhandled.
  return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

bool TDriveCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
  // Other help events, and calls without an event or view, go to Qt's default handling.
  if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip) {
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }
  const QRect card = option.rect.adjusted(0, 0, -1, -1);
  const QString caption = index.data(Qt::DisplayRole).toString();
  const QString sizeText = index.data(TDriveListModel::SizeTextRole).toString();
  QString tip;
  // The caption is checked first. When the pointer is over neither text, or that text fits, tip
  // stays empty.
  if (CaptionRect(card).contains(event->pos()) &&
      !Fits(WizardFont(13, true), caption, CaptionRect(card).width())) {
    tip = caption;
  } else if (SizeTextRect(card).contains(event->pos()) &&
             !Fits(WizardFont(12), sizeText, SizeTextRect(card).width())) {
    tip = sizeText;
  }
  if (tip.isEmpty()) {
    // Hides any tip left from an earlier spot, so moving onto a text that fits clears it.
    QToolTip::hideText();
  } else {
    QToolTip::showText(event->globalPos(), tip, view);
  }
  // True even with no tip, so the base class never shows one of its own for a card.
  return true;
}

}  // namespace brindle

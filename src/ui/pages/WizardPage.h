#pragma once
// TWizardPage: a page of the wizard. It draws the common frame (the green marker bar left of a
// white bold heading and the white subheading under it; a page without a heading shows neither
// bar nor labels) and answers the main window, which runs the flow and knows no page's
// controls: each page shows and writes back the options it stands for, tells whether Next may
// leave it, and may have a status line for the window's bottom bar. Owned by the main window's
// notebook; GUI thread only.

#include <QString>
#include <QWidget>

#include "ui/TaskDialog.h"

class QLabel;

namespace brindle {

class TDuplicateRemoveOptions;

// Why Next may not leave a page: the message to show and its icon. An empty text lets it go.
struct TPageCheck {
  QString Text;
  TTaskDialogIcon Icon = TTaskDialogIcon::tiBlank;

  [[nodiscard]] bool Passed() const { return Text.isEmpty(); }
};

class TWizardPage : public QWidget {
  Q_OBJECT

 public:
  TWizardPage(const QString& objectName, const QString& heading, const QString& subheading,
              QWidget* parent = nullptr);

  [[nodiscard]] QString Heading() const;
  [[nodiscard]] QString Subheading() const;

  // Shows the values of options that the page's controls stand for; the window calls it once,
  // at start-up. A page without such controls does nothing.
  virtual void LoadOptions(const TDuplicateRemoveOptions& options);
  // Writes the controls' values back into options; the window calls it once, when it closes.
  virtual void SaveOptions(TDuplicateRemoveOptions& options) const;
  // The check Next makes before it leaves the page; the default lets it go.
  [[nodiscard]] virtual TPageCheck CheckNext() const;
  // The line the window's bottom bar shows while the page is current; "" (the start) for none.
  [[nodiscard]] QString StatusText() const { return FStatusText; }

 Q_SIGNALS:
  void StatusTextChanged();

 protected:
  // Sets the status line; StatusTextChanged follows when it differs.
  void SetStatusText(const QString& text);

 private:
  QLabel* FHeading = nullptr;
  QLabel* FSubheading = nullptr;
  QString FStatusText;
};

}  // namespace brindle

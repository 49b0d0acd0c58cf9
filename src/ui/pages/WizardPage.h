#pragma once
// TWizardPage: the common frame of a wizard page: the green marker bar left of a white bold
// heading and the white subheading under it. A page without a heading shows neither bar nor
// labels. Owned by the main window's notebook; GUI thread only.

#include <QWidget>

class QLabel;

namespace brindle {

class TWizardPage : public QWidget {
  Q_OBJECT

 public:
  TWizardPage(const QString& objectName, const QString& heading, const QString& subheading,
              QWidget* parent = nullptr);

  [[nodiscard]] QString Heading() const;
  [[nodiscard]] QString Subheading() const;

 private:
  QLabel* FHeading = nullptr;
  QLabel* FSubheading = nullptr;
};

}  // namespace brindle

/*
 * Tests the About box: its labels, icon and buttons; modal opening and closing; that activating a
 * link with no desktop handler leaves the box open; that the credit line's link sits in the gap in
 * its text; and how FindProgramDocument locates shipped files for installed, portable and
 * development layouts. RunAndAnswer pairs WhenModalOpens with exec so that each scripted answer
 * runs inside the dialog's own event loop.
 */
#include "ui/dialogs/AboutDialog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "support/QtTestSupport.h"

using namespace brindle;
using test::LabelText;

namespace {

// Runs the box modally and answers it from inside its own event loop with `answer`.
int RunAndAnswer(TAboutForm& box, const std::function<void()>& answer) {
  // The watcher is registered before exec, so it fires once the box becomes modal; any other modal
  // widget is ignored. answer is captured by value.
  test::WhenModalOpens([&box, answer](QWidget* modal) {
    if (modal == &box) answer();
  });
  return box.exec();
}

// Creates an empty file, making missing parent folders first. A failed QVERIFY here returns only
// from Touch, so the failure is recorded but the calling test carries on.
void Touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
}

}  // namespace

class TAboutDialogTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void ShowsItsContent();
  void OkClosesAndOpensAgain();
  void LinkWithoutHandlerLeavesBoxOpen();
  void CreditLineFitsWithLinkInItsGap();
  void FindsShippedDocuments();
};

void TAboutDialogTest::ShowsItsContent() {
  TAboutForm box;
  QCOMPARE(box.objectName(), QStringLiteral("AboutForm"));
  QCOMPARE(box.windowTitle(), QStringLiteral("About"));
  QCOMPARE(box.size(), QSize(467, 283));
  QCOMPARE(LabelText(box, "Label12"), QStringLiteral("Brindle Free Duplicate Finder"));
  QCOMPARE(LabelText(box, "Label13"), QStringLiteral("Version: 1.2"));
  QVERIFY(LabelText(box, "Label1")
              .contains(QStringLiteral("GNU General Public License, version 3 or later")));
  for (const char* name : {"Label2", "Label3", "RzURLLabel1", "RzURLLabel2", "RzURLLabel3"})
    QVERIFY2(box.findChild<QLabel*>(QLatin1String(name)) != nullptr, name);
  const auto* icon = box.findChild<QLabel*>(QStringLiteral("Image1"));
  QVERIFY(icon != nullptr);
  QCOMPARE(icon->pixmap().size(), QSize(32, 32));

  const auto* ok = box.findChild<QPushButton*>(QStringLiteral("btnOK"));
  const auto* cancel = box.findChild<QPushButton*>(QStringLiteral("btnCancel"));
  QVERIFY(ok != nullptr && cancel != nullptr);
  QCOMPARE(ok->text(), QStringLiteral("OK"));
  // OK is the default button, and Cancel exists but must stay hidden once the box is shown.
  QVERIFY(ok->isDefault());
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  QVERIFY(ok->isVisible());
  QVERIFY(!cancel->isVisible());
  // No invented address anywhere in the box.
  for (const QLabel* label : box.findChildren<QLabel*>()) {
    QVERIFY2(!label->text().contains(QLatin1String("http")), qPrintable(label->text()));
    QVERIFY2(!label->text().contains(QLatin1String("mailto")), qPrintable(label->text()));
  }
}

void TAboutDialogTest::OkClosesAndOpensAgain() {
  TAboutForm box;
  const QString firstTitle = LabelText(box, "Label12");
  // Two rounds check that the same box can be run again after OK hides it, and that reopening
  // leaves its title label unchanged.
  for (int round = 0; round < 2; ++round) {
    const int result = RunAndAnswer(box, [&box] {
      QTest::mouseClick(box.findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(!box.isVisible());
    QCOMPARE(LabelText(box, "Label12"), firstTitle);
  }
  // The close key just closes it too.
  const int result = RunAndAnswer(box, [&box] { QTest::keyClick(&box, Qt::Key_Escape); });
  QCOMPARE(result, int(QDialog::Rejected));
  QVERIFY(!box.isVisible());
}

void TAboutDialogTest::LinkWithoutHandlerLeavesBoxOpen() {
  // Offscreen there is no desktop to open anything: every link fails, quietly.
  TAboutForm box;
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  for (const char* name : {"RzURLLabel1", "RzURLLabel2", "RzURLLabel3"}) {
    auto* link = box.findChild<QLabel*>(QLatin1String(name));
    // The signal is emitted directly instead of clicking, so no text geometry is needed; the box
    // must still be visible after every link.
    Q_EMIT link->linkActivated(QStringLiteral("file:///nonexistent/COPYING"));
    QVERIFY2(box.isVisible(), name);
  }
}

void TAboutDialogTest::CreditLineFitsWithLinkInItsGap() {
  TAboutForm box;
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  const auto* credit = box.findChild<QLabel*>(QStringLiteral("Label4"));
  const auto* link = box.findChild<QLabel*>(QStringLiteral("RzURLLabel3"));
  QVERIFY(credit->text().startsWith(QStringLiteral("Our thanks to ")));
  QVERIFY(credit->text().endsWith(QStringLiteral(" for creating beautiful Metro icons.")));
  QVERIFY(credit->text().contains(QStringLiteral("   ")));
  const QFontMetrics metrics(credit->font());
  // gapStart is where the text before the run of spaces ends, and gapEnd is where the closing
  // phrase begins. Both are measured in the label's own font from its left edge, and the link
  // label must fit entirely between them.
  const int gapStart = credit->x() + metrics.horizontalAdvance(QStringLiteral("Our thanks to"));
  const int gapEnd =
      credit->x() + metrics.horizontalAdvance(credit->text()) -
      metrics.horizontalAdvance(QStringLiteral("for creating beautiful Metro icons."));
  QVERIFY(link->x() >= gapStart);
  QVERIFY2(link->x() + link->sizeHint().width() <= gapEnd,
           qPrintable(QStringLiteral("link %1+%2, gap %3..%4")
                          .arg(link->x())
                          .arg(link->sizeHint().width())
                          .arg(gapStart)
                          .arg(gapEnd)));
  // Every text fits inside the box, none overlaps the OK button.
  const auto* ok = box.findChild<QPushButton*>(QStringLiteral("btnOK"));
  for (const QLabel* label : box.findChildren<QLabel*>()) {
    // The size hint is used instead of the label's geometry, so a label whose text is wider than
    // its allotted rectangle still fails the check.
    const QRect area(label->mapTo(&box, QPoint(0, 0)), label->sizeHint());
    QVERIFY2(box.rect().contains(area), qPrintable(label->objectName()));
    QVERIFY2(!area.intersects(ok->geometry()), qPrintable(label->objectName()));
  }
}

void TAboutDialogTest::FindsShippedDocuments() {
  QTemporaryDir root;
  QVERIFY(root.isValid());
  const QString base = root.path();
  // An installed program: <prefix>/bin/brindle with its documents in share/doc/brindle.
  Touch(base + "/usr/share/doc/brindle/COPYING");
  QDir().mkpath(base + "/usr/share/doc/brindle/artwork");
  QDir().mkpath(base + "/usr/bin");
  // A portable copy with its README beside the program.
  Touch(base + "/portable/README.md");
  Touch(base + "/usr/bin/README.md");
  // A development build three folders below the source tree.
  for (const char* file : {"src/COPYING", "src/README.md", "src/assets/brindle.svg"})
    Touch(base + "/" + QLatin1String(file));
  QDir().mkpath(base + "/src/build/dev/app");
  // A folder that only looks a little like a source tree.
  Touch(base + "/other/COPYING");
  QDir().mkpath(base + "/other/build/app");

  struct TCase {
    const char* file;
    const char* programFolder;
    QString expected;
  };
  // An empty expected string means not found. In order, the cases show that: README.md beside the
  // program wins over share/doc; a portable folder does not find COPYING anywhere else; the
  // development build finds src/COPYING and maps artwork to src/assets; /other/build/app finds
  // nothing even though other/COPYING exists; and an empty name or a missing folder gives nothing.
  const TCase cases[] = {
      {"COPYING", "/usr/bin", base + "/usr/share/doc/brindle/COPYING"},
      {"artwork", "/usr/bin", base + "/usr/share/doc/brindle/artwork"},
      {"README.md", "/usr/bin", base + "/usr/bin/README.md"},  // beside the program first
      {"README.md", "/portable", base + "/portable/README.md"},
      {"COPYING", "/portable", QString()},
      {"COPYING", "/src/build/dev/app", base + "/src/COPYING"},
      {"artwork", "/src/build/dev/app", base + "/src/assets"},
      {"COPYING", "/other/build/app", QString()},
      {"", "/usr/bin", QString()},
      {"COPYING", "/no/such/folder", QString()},
  };
  for (const TCase& test : cases) {
    const QString where = base + QLatin1String(test.programFolder);
    QCOMPARE(FindProgramDocument(QLatin1String(test.file), where), test.expected);
  }
  // An empty program folder also yields no document.
  QCOMPARE(FindProgramDocument(QStringLiteral("COPYING"), QString()), QString());
}

QTEST_MAIN(TAboutDialogTest)
#include "AboutDialog_test.moc"

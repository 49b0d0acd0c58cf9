// Search, details and delete through the window on a small temporary tree. With
// BRINDLE_SCREENSHOT_DIR set, it also saves pictures of the list, the delete confirmation and
// the progress dialog there.

#include <QPixmap>
#include <QSignalSpy>
#include <QTreeView>

#include "WizardTestSupport.h"
#include "ui/DuplicateOperations.h"
#include "ui/models/DuplicateListModel.h"
#include "ui/pages/DuplicateListPage.h"

namespace brindle::test {
namespace {

// Pending events are processed first so the picture shows the latest state. The grab is verified
// even when no folder is set, and a file is written only when BRINDLE_SCREENSHOT_DIR is non-empty.
void Save(QWidget& widget, const QString& name) {
  const QString folder = qEnvironmentVariable("BRINDLE_SCREENSHOT_DIR");
  QCoreApplication::processEvents();
  const QPixmap picture = widget.grab();
  QVERIFY(!picture.isNull());
  if (!folder.isEmpty()) QVERIFY(picture.save(QDir(folder).filePath(name + ".png")));
}

}  // namespace

class TDuplicateListEndToEndTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void SearchDetailsDelete() {
    TWizardFixture fixture;
    // Three identical notes form one group and two equal 5000-byte photos form another, giving two
    // extension rows and three preselected files: two notes and one photo.
    fixture.WriteFile(QStringLiteral("notes.txt"), "the same words\n");
    fixture.WriteFile(QStringLiteral("copy/notes.txt"), "the same words\n");
    fixture.WriteFile(QStringLiteral("other/notes.txt"), "the same words\n");
    fixture.WriteFile(QStringLiteral("photo.jpg"), QByteArray(5000, 'p'));
    fixture.WriteFile(QStringLiteral("album/photo copy.jpg"), QByteArray(5000, 'p'));
    auto window = fixture.MakeWindow();
    window->show();
    for (int i = 0; i < 3; ++i) Click(*window, "btnNext");
    Click(*window, "btnExecuteSearch");
    // The search runs asynchronously, so the test waits up to 30 seconds for it to finish.
    QTRY_VERIFY_WITH_TIMEOUT(!window->SearchControl().Busy(), 30000);
    Click(*window, "btnDupDetails");
    QCOMPARE(ActivePage(*window), QStringLiteral("tabDetails"));

    auto* page = Find<TDuplicateListPage>(*window, "tabDetails");
    QVERIFY(page != nullptr);
    TDuplicateListModel& model = page->Model();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.CheckedFileCount(), 3);
    // The first group under extension row 1 must be open, because the view expands the tree after
    // it is filled.
    QVERIFY(page->ListView()->isExpanded(model.index(0, 0, model.index(1, 0))));
    Save(*window, QStringLiteral("duplicate-list"));

    // The confirmation as the user sees it, answered Yes with "Delete completely".
    TDuplicateOperations& operations = page->Operations();
    QString confirmation;
    // The handler arms the modal watcher before showing the real question dialog, so the Yes click
    // happens inside that dialog's loop. The recorded object name shows which dialog asked.
    operations.SetDeleteQuestionHandler([&](const TDeleteQuestion& question) {
      WhenModalOpens([&](QWidget* dialog) {
        confirmation = dialog->objectName();
        Save(*dialog, QStringLiteral("delete-confirmation"));
        for (auto* button : dialog->findChildren<QAbstractButton*>()) {
          if (button->text().remove('&') == QStringLiteral("Yes")) button->click();
        }
      });
      return TDeleteQuestionDialog::Ask(window.get(), question);
    });
    QSignalSpy ended(&operations, &TDuplicateOperations::OperationEnded);
    bool disabledDuringRun = false;
    // Rows are removed while the deletion runs, so this is where the disabled window and the
    // progress dialog can be observed. The saved property makes sure the progress screenshot is
    // taken only once.
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [&] {
      disabledDuringRun = disabledDuringRun || !window->isEnabled();
      if (operations.OperatorDialog() != nullptr &&
          !operations.OperatorDialog()->property("saved").toBool()) {
        operations.OperatorDialog()->setProperty("saved", true);
        Save(*operations.OperatorDialog(), QStringLiteral("progress-dialog"));
      }
    });
    Click(*window, "btnDupDelete");
    // OperationEnded may already have been emitted during the click, so the count is checked
    // before waiting.
    QVERIFY(ended.count() == 1 || ended.wait(20'000));
    QCOMPARE(confirmation, QStringLiteral("dlgMsg"));
    QVERIFY(disabledDuringRun);
    QVERIFY(window->isEnabled());
    QVERIFY(fixture.Messages.empty());

    QVERIFY(!model.HasCheckedFiles());
    // File rows are counted across every extension and group: one kept note and one kept photo
    // must remain, showing that deleted files left the model as well as the disk.
    int files = 0;
    for (int e = 0; e < model.rowCount(); ++e) {
      const QModelIndex extension = model.index(e, 0);
      for (int g = 0; g < model.rowCount(extension); ++g) {
        files += model.rowCount(model.index(g, 0, extension));
      }
    }
    QCOMPARE(files, 2);
    int left = 0;
    for (const QString& name : {QStringLiteral("notes.txt"), QStringLiteral("copy/notes.txt"),
                                QStringLiteral("other/notes.txt")}) {
      if (QFileInfo::exists(QDir(QString::fromStdString(fixture.Drive())).filePath(name))) ++left;
    }
    QCOMPARE(left, 1);
    // The view must still show the same model after the operation.
    QVERIFY(page->ListView()->model() == &model);
    Save(*window, QStringLiteral("duplicate-list-after-delete"));
  }
};

}  // namespace brindle::test

QTEST_MAIN(brindle::test::TDuplicateListEndToEndTest)
#include "DuplicateListEndToEnd_test.moc"

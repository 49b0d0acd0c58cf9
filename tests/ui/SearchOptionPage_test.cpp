// The search-option page's filter links: each opens the filter dialog on its page, the page's
// switches and the dialog agree after OK, and a dialog closed without a change erases nothing.

#include "ui/pages/SearchOptionPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <functional>

#include "WizardTestSupport.h"
#include "options/DuplicateRemoveOptions.h"
#include "ui/dialogs/FilterOptionsDialog.h"

namespace brindle::test {
namespace {

// Clicks the link `name` of the window and runs `user` on the filter dialog it opens; the page
// the dialog showed is returned (-1: none opened).
int OpenLink(TfrmMain& window, const char* name,
             const std::function<void(TfrmFilterOptions&)>& user) {
  auto* link = Find<QLabel>(window, name);
  if (link == nullptr || !link->isEnabled()) return -1;
  int shownPage = -1;
  WhenModalOpens([&](QWidget* modal) {
    auto* dialog = qobject_cast<TfrmFilterOptions*>(modal);
    if (dialog == nullptr) return;
    shownPage = Child<QStackedWidget>(*dialog, "nbFilter")->currentIndex();
    user(*dialog);
  });
  Q_EMIT link->linkActivated(QStringLiteral("#"));
  return window.findChildren<TfrmFilterOptions*>().isEmpty() ? shownPage : -2;
}

}  // namespace

class TSearchOptionPageTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void LinksOfTheSearchOptionPageOpenTheDialog();
  void OkWithoutAChangeKeepsTheStoredRows();
};

void TSearchOptionPageTest::LinksOfTheSearchOptionPageOpenTheDialog() {
  TWizardFixture fixture;
  auto probe = std::make_shared<TSearchProbe>();
  probe->Release = true;
  auto window = fixture.MakeWindow(HoldingSearch(probe));
  auto* sizeSwitch = Find<QCheckBox>(*window, "chkFilterSize");

  QVERIFY(!sizeSwitch->isChecked());
  QCOMPARE(OpenLink(*window, "btnEditFilterSize",
                    [](TfrmFilterOptions& dialog) {
                      Child<QCheckBox>(dialog, "chkFilesize")->click();
                      Child<QSpinBox>(dialog, "edtFilesize")->setValue(5);
                      Child<QPushButton>(dialog, "btnOK")->click();
                    }),
           1);
  QVERIFY(sizeSwitch->isChecked());
  QVERIFY(window->Options().EnableFilesizeFilter);
  QCOMPARE(window->Options().FilterSizeValue, std::int64_t{5});

  QCOMPARE(OpenLink(*window, "btnEditFilterDatetime",
                    [](TfrmFilterOptions& dialog) {
                      Child<QCheckBox>(dialog, "chkModifieddatetime")->click();
                      Child<QPushButton>(dialog, "btnOK")->click();
                    }),
           0);
  QVERIFY(Find<QCheckBox>(*window, "chkFilterDate")->isChecked());
  QVERIFY(window->Options().EnabledFilterModifiedDatetime);

  QCOMPARE(OpenLink(*window, "btnEditFilterAttributes",
                    [](TfrmFilterOptions& dialog) {
                      Child<QCheckBox>(dialog, "chkSkiphidden")->click();
                      Child<QPushButton>(dialog, "btnCancel")->click();
                    }),
           2);
  QVERIFY(!Find<QCheckBox>(*window, "chkFilterAttr")->isChecked());

  // The search takes the size switch as the page shows it, whatever the option said before.
  for (const bool on : {false, true}) {
    window->Options().EnableFilesizeFilter = !on;
    sizeSwitch->setChecked(on);
    window->btnExecuteSearchClick();
    QTRY_VERIFY(!window->SearchControl().Busy());
    const TSearchParameters sent = probe->LastRequest();
    QCOMPARE(sent.Filter_EnabledFileSize, on);
    QCOMPARE(sent.SEarchDuplicateFilterModes.Contains(TSearchDuplicateFilterMode::sfmFileSize), on);
  }
}

// Stored rows that the page's switches leave unused are shown as stored, and OK on a dialog
// page where nothing changed writes them back as they were, switch off included.
void TSearchOptionPageTest::OkWithoutAChangeKeepsTheStoredRows() {
  TWizardFixture fixture;
  auto window = fixture.MakeWindow();
  window->Options().EnabledFilterCreateDatetime = true;
  window->Options().EnabledFilterModifiedDatetime = true;
  window->Options().FilterEnabledSkipHiddenFile = true;
  auto* dates = Find<QCheckBox>(*window, "chkFilterDate");
  auto* attributes = Find<QCheckBox>(*window, "chkFilterAttr");
  dates->setChecked(false);
  attributes->setChecked(false);

  struct TShown {
    bool Created = false;
    bool Modified = false;
    bool Hidden = false;
  } shown;
  const auto pressOk = [&shown](TfrmFilterOptions& dialog) {
    shown.Created = Child<QCheckBox>(dialog, "chkCreatedatetime")->isChecked();
    shown.Modified = Child<QCheckBox>(dialog, "chkModifieddatetime")->isChecked();
    shown.Hidden = Child<QCheckBox>(dialog, "chkSkiphidden")->isChecked();
    Child<QPushButton>(dialog, "btnOK")->click();
  };
  QCOMPARE(OpenLink(*window, "btnEditFilterDatetime", pressOk), 0);
  QVERIFY(shown.Created && shown.Modified);
  QCOMPARE(OpenLink(*window, "btnEditFilterAttributes", pressOk), 2);
  QVERIFY(shown.Hidden);

  QVERIFY(window->Options().EnabledFilterCreateDatetime);
  QVERIFY(window->Options().EnabledFilterModifiedDatetime);
  QVERIFY(window->Options().FilterEnabledSkipHiddenFile);
  QVERIFY(!dates->isChecked());
  QVERIFY(!attributes->isChecked());
}

}  // namespace brindle::test

QTEST_MAIN(brindle::test::TSearchOptionPageTest)
#include "SearchOptionPage_test.moc"

/*
 * Drives the file filter options dialog in two ways: through its setters, getters and named child
 * widgets, and through the LoadFilterDialog and StoreFilterDialog pair that copy
 * TDuplicateRemoveOptions and TFilterSwitches in and out. Most tests follow the same order: load
 * or set values, call FormShow so they reach the widgets, act on the widgets, then accept or
 * reject and read the values back. A replaceable now source fixes the clock, so date presets give
 * exact expected bounds. At builds those bounds as day counts with the time of day as a fraction.
 * The modal path is tested once, through EditFilterOptions, with WhenModalOpens answering the
 * dialog.
 */
#include "ui/dialogs/FilterOptionsDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <climits>
#include <cmath>
#include <functional>

#include "options/DuplicateRemoveOptions.h"
#include "support/DateTimeText.h"
#include "support/QtTestSupport.h"
#include "ui/FilterEditing.h"
#include "ui/Theme.h"

using namespace brindle;
using test::Child;
using test::WhenModalOpens;

namespace {

// A local date-time as the dialog counts it.
TDateTime At(int year, int month, int day, int hour = 0, int minute = 0) {
  // Day 0 is 30 December 1899 and the time of day is the fraction: At(2000, 1, 1, 12, 0) is 36526
  // days plus 720 / 1440, that is 36526.5.
  return static_cast<TDateTime>(QDate(1899, 12, 30).daysTo(QDate(year, month, day))) +
         (hour * 60.0 + minute) / 1440.0;
}

// Within a millisecond: preset arithmetic runs on doubles.
bool Near(TDateTime a, TDateTime b) {
  // A day holds 86,400,000 milliseconds, so the bound is one millisecond in days; exact equality
  // could fail on rounding from the month and year arithmetic.
  return std::fabs(a - b) < 1.0 / 86'400'000.0;
}

// On failure both values are printed as readable date-times rather than raw day counts, so a wrong
// preset shows which calendar day it landed on.
#define COMPARE_TIME(actual, expected)                                             \
  QVERIFY2(Near((actual), (expected)),                                             \
           qPrintable(QStringLiteral("%1 is not %2")                               \
                          .arg(QString::fromStdString(test::DateTimeText(actual)), \
                               QString::fromStdString(test::DateTimeText(expected)))))

// Object names of one date row: its check box, its range drop-down and the lower and upper bound
// pickers, looked up with Child.
struct TRowNames {
  const char* Box;
  const char* Range;
  const char* Less;
  const char* More;
};
constexpr TRowNames kCreated = {"chkCreatedatetime", "cmbCreatetime", "dpCreateLessDT",
                                "dpCreateMoreDT"};
constexpr TRowNames kModified = {"chkModifieddatetime", "cmbModifiedDT", "dpModifiedLessDT",
                                 "dpModifiedMoreDT"};
constexpr TRowNames kAccessed = {"chkAccessdatetime", "cmbAccessDT", "dpAccessLessDT",
                                 "dpAccessMoreDT"};

// Reads a bound back as a day count through the dialog's own conversion, so tests compare
// TDateTime values rather than widget dates.
TDateTime Less(const QWidget& dialog, const TRowNames& row) {
  return TfrmFilterOptions::PickerValue(*Child<QDateTimeEdit>(dialog, row.Less));
}
TDateTime More(const QWidget& dialog, const TRowNames& row) {
  return TfrmFilterOptions::PickerValue(*Child<QDateTimeEdit>(dialog, row.More));
}

// The user picks item index of a drop-down.
void Choose(QComboBox* list, int index) {
  // setCurrentIndex alone does not emit activated, which Qt sends only for user picks; emitting it
  // after the change runs the handlers a real choice would run.
  list->setCurrentIndex(index);
  Q_EMIT list->activated(index);
}

// Options with every filter value distinct and a custom range in every date row.
TDuplicateRemoveOptions Sample() {
  // SetDefaultParameters comes first, so fields not set below hold the defaults and whole-object
  // comparisons with == stay meaningful.
  TDuplicateRemoveOptions options;
  options.SetDefaultParameters();
  options.EnabledFilterCreateDatetime = true;
  options.EnabledFilterModifiedDatetime = false;
  options.EnabledFilterAccessedDatetime = true;
  // The extra 0.1234567e-6 of a day, about 10.7 milliseconds, puts this bound off the whole
  // minute, so a round trip that cut it to minutes or seconds would be noticed.
  options.FilterCreateDatetimeLessValue = At(2020, 1, 2, 3, 4) + 0.1234567e-6;
  options.FilterCreateDatetimeMoreValue = At(2021, 5, 6, 7, 8);
  options.FilterModifiedDatetimeLessValue = At(2019, 2, 3, 4, 5);
  options.FilterModifiedDatetimeMoreValue = At(2019, 12, 31, 23, 59);
  options.FilterAccessDatetimeLessValue = At(2018, 7, 8, 9, 10);
  options.FilterAccessDatetimeMoreValue = At(2018, 8, 9, 10, 11);
  // Mode 0 is the first drop-down item, the custom range, so every row keeps its stored bounds
  // instead of having a preset recompute them.
  options.FilterCreateDatetimeSelectedMode = 0;
  options.FilterModifiedDatetimeSelectedMode = 0;
  options.FilterAccessDatetimeSelectedMode = 0;
  options.EnableFilesizeFilter = true;
  // Compare mode 2 and unit mode 3 are the last items of their lists, "<" and "GB", so neither
  // equals a default of 0.
  options.FilterSizeCompareMode = 2;
  options.FilterSizeUnitMode = 3;
  options.FilterSizeValue = 12345;
  options.FilterEnabledSkipHiddenFile = true;
  options.FilterEnabledSkipSystemFile = false;
  return options;
}

// Opens the dialog as the wizard does, without the modal loop; accept or reject.
TFilterSwitches RunWithoutLoop(TDuplicateRemoveOptions& options, int tag, TFilterSwitches switches,
                               TDateTime now, const std::function<void(TfrmFilterOptions&)>& user,
                               bool accept) {
  TfrmFilterOptions dialog;
  // The fixed now makes any preset row's bounds predictable; the lambda holds its own copy of now.
  dialog.SetNowSource([now] { return now; });
  // Order matters: values are loaded before FormShow pushes them into the widgets, and the user
  // callback then acts on the shown state.
  LoadFilterDialog(dialog, options, tag, switches);
  dialog.FormShow();
  if (user) user(dialog);
  if (accept) {
    dialog.accept();
    // Only an accepted dialog is stored back; on reject, options and switches come back untouched,
    // which the cancel checks rely on.
    StoreFilterDialog(dialog, options, switches);
  } else {
    dialog.reject();
  }
  return switches;
}

}  // namespace

// Each slot builds its own dialogs, so no widget state carries from one test to the next.
class TFilterOptionsDialogTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs once before any slot, so every dialog built later, including the size and layout checks,
  // is built after ApplyWizardLook.
  void initTestCase() { ApplyWizardLook(*qApp); }
  void FormMatchesTheDesign();
  void PageIsChosenByTag();
  void PresetsCountBackFromNowInCalendarMonths();
  void CustomRangeIsKeptThroughOkFromTheSizeLink();
  void PickingADateByHandMakesTheRangeCustom();
  void SelectedModeOutsideTheItemsShowsNoItem();
  void RowsFollowTheirCheckBoxes();
  void OkCopiesEveryValueAndCancelNone();
  void PageSwitchAndDialogAgreeAfterOk();
  void OutOfRangeSizeValuesAndModes();
};

void TFilterOptionsDialogTest::FormMatchesTheDesign() {
  TfrmFilterOptions dialog;
  QCOMPARE(dialog.objectName(), QStringLiteral("frmFilterOptions"));
  QCOMPARE(dialog.windowTitle(), QStringLiteral("File Filter Options"));
  QCOMPARE(dialog.size(), QSize(494, 375));
  auto* pages = Child<QStackedWidget>(dialog, "nbFilter");
  QCOMPARE(pages->count(), 3);
  QCOMPARE(pages->widget(0)->objectName(), QStringLiteral("tabDate"));
  QCOMPARE(pages->widget(1)->objectName(), QStringLiteral("tabSize"));
  QCOMPARE(pages->widget(2)->objectName(), QStringLiteral("tabAttribute"));
  // A new dialog opens on page 1, the size page, before any tag is set.
  QCOMPARE(pages->currentIndex(), 1);
  QVERIFY(Child<QPushButton>(dialog, "btnOK")->isDefault());
  QCOMPARE(Child<QPushButton>(dialog, "btnOK")->text(), QStringLiteral("OK"));
  QCOMPARE(Child<QPushButton>(dialog, "btnCancel")->text(), QStringLiteral("Cancel"));

  const std::pair<const char*, const char*> captions[] = {
      {"chkCreatedatetime", "Date and time created"},
      {"chkModifieddatetime", "Date and time last modified"},
      {"chkAccessdatetime", "Date and time last accessed"},
      {"chkFilesize", "Find files of size:"},
      {"chkSkiphidden", "Skip hidden files"},
      {"chkSkipSystem", "Skip system files"},
  };
  for (const auto& [name, caption] : captions) {
    QCOMPARE(Child<QCheckBox>(dialog, name)->text(), QString::fromLatin1(caption));
    QVERIFY(!Child<QCheckBox>(dialog, name)->isChecked());
  }
  for (const TRowNames& row : {kCreated, kModified, kAccessed}) {
    // Before any value is set, every picker holds the same initial value, which is pinned just
    // below to a fixed date-time.
    QCOMPARE(Less(dialog, row), TfrmFilterOptions::InitialPickerValue());
    QCOMPARE(More(dialog, row), TfrmFilterOptions::InitialPickerValue());
  }
  QCOMPARE(TfrmFilterOptions::InitialPickerValue(), At(2012, 12, 8, 22, 40));
  auto* size = Child<QSpinBox>(dialog, "edtFilesize");
  QCOMPARE(size->minimum(), 0);
  QCOMPARE(size->maximum(), 100000000);
  QCOMPARE(size->value(), 0);

  // Calling it twice checks that the lists are rebuilt, not appended to: each list below must hold
  // its items once.
  dialog.FillComboBoxes();
  dialog.FillComboBoxes();  // filling again does not repeat the items
  const auto items = [&dialog](const char* name) {
    QStringList texts;
    auto* list = Child<QComboBox>(dialog, name);
    // An editable drop-down would accept free text, so the marker makes that show up as a mismatch
    // in the item list.
    if (list->isEditable()) texts << QStringLiteral("<editable>");
    for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
    return texts;
  };
  const QStringList dates = {"Look for date time between...",
                             "1 week ago and now",
                             "1 month ago and now",
                             "half year ago and now",
                             "1 year ago and now",
                             "2 year ago and now",
                             "3 year ago and now"};
  // All three date rows share the same seven items: index 0 is the custom range and 1 to 6 are the
  // presets checked later.
  for (const TRowNames& row : {kCreated, kModified, kAccessed}) QCOMPARE(items(row.Range), dates);
  QCOMPARE(items("cmbFilesizeMode"), QStringList({">", "=", "<"}));
  QCOMPARE(items("cmbFilesizeunit"), QStringList({"Byte", "KB", "MB", "GB"}));

  // Shown on each page: everything inside the dialog, nothing over the buttons.
  TDuplicateRemoveOptions options = Sample();
  const QByteArray folder = qgetenv("BRINDLE_SCREENSHOT_DIR");
  // Tags 0, 1 and 2 select the date, size and attribute pages, so each page is laid out and
  // checked once with every switch on.
  for (int tag = 0; tag < 3; ++tag) {
    TfrmFilterOptions shown;
    TFilterSwitches on{true, true, true};
    LoadFilterDialog(shown, options, tag, on);
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    const QRect ok = Child<QPushButton>(shown, "btnOK")->geometry();
    QWidget* page = Child<QStackedWidget>(shown, "nbFilter")->currentWidget();
    // Only the page's direct children are checked; each is mapped to dialog coordinates and must
    // lie inside the dialog and clear of the OK button.
    for (const QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      const QRect area(child->mapTo(&shown, QPoint(0, 0)), child->size());
      QVERIFY2(shown.rect().contains(area), qPrintable(child->objectName()));
      QVERIFY2(!area.intersects(ok), qPrintable(child->objectName()));
      if (const auto* box = qobject_cast<const QCheckBox*>(child)) {
        // A check box narrower than its size hint would clip its caption.
        QVERIFY2(box->width() >= box->sizeHint().width(), qPrintable(child->objectName()));
      }
    }
    // Pictures are written only when BRINDLE_SCREENSHOT_DIR is set; otherwise the loop only checks
    // geometry.
    if (!folder.isEmpty()) {
      shown.grab().save(QDir(QString::fromLocal8Bit(folder))
                            .filePath(QStringLiteral("FilterPage%1.png").arg(tag)));
    }
    shown.reject();
  }
}

void TFilterOptionsDialogTest::PageIsChosenByTag() {
  // Each pair is a tag and its expected page: tags 0 to 2 pick their own page, and any other tag,
  // including 3, -1 and INT_MIN, falls back to the size page 1.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {-1, 1}, {INT_MIN, 1}};
  for (const auto& [tag, page] : cases) {
    TfrmFilterOptions dialog;
    dialog.SetFilterMode(tag);
    dialog.FormShow();
    QCOMPARE(Child<QStackedWidget>(dialog, "nbFilter")->currentIndex(), page);
  }
}

void TFilterOptionsDialogTest::PresetsCountBackFromNowInCalendarMonths() {
  struct TCase {
    TDateTime Now;
    int Index;
    TDateTime Earlier;
  };
  // Each case is now, a preset index and the expected lower bound. Index 1 is one week: 31 March
  // minus 7 days is 24 March. Months step by calendar month and clamp to the month's last day, so
  // 31 March minus one month gives 29 February in 2024 and 28 February in 2023, and minus six
  // months gives 30 September. One year before 29 February 2024 is 28 February 2023.
  const TCase cases[] = {
      {At(2024, 3, 31, 10, 15), 1, At(2024, 3, 24, 10, 15)},
      {At(2024, 3, 31, 10, 15), 2, At(2024, 2, 29, 10, 15)},  // leap year: 29 February
      {At(2023, 3, 31, 10, 15), 2, At(2023, 2, 28, 10, 15)},
      {At(2024, 1, 10, 0, 0), 2, At(2023, 12, 10, 0, 0)},     // across the year
      {At(2024, 3, 31, 10, 15), 3, At(2023, 9, 30, 10, 15)},  // September has 30 days
      {At(2024, 2, 29, 23, 59), 4, At(2023, 2, 28, 23, 59)},
      {At(2024, 3, 31, 10, 15), 5, At(2022, 3, 31, 10, 15)},
      {At(2024, 5, 31, 6, 30), 6, At(2021, 5, 31, 6, 30)},
  };
  for (const TCase& c : cases) {
    // Stored as the row's choice: recomputed when the dialog opens.
    TfrmFilterOptions dialog;
    // The lambda captures c by reference; it is only called inside this loop iteration, while c is
    // alive.
    dialog.SetNowSource([&c] { return c.Now; });
    dialog.SetModifiedDatetimeSelectedMode(c.Index);
    // Stored bounds far from the expected ones show that FormShow recomputes a preset row from now
    // rather than showing what was stored.
    dialog.SetModifiedDatetimeLessValue(At(2000, 1, 1));
    dialog.SetModifiedDatetimeMoreValue(At(2000, 1, 2));
    dialog.FormShow();
    QCOMPARE(Child<QComboBox>(dialog, kModified.Range)->currentIndex(), c.Index);
    COMPARE_TIME(Less(dialog, kModified), c.Earlier);
    COMPARE_TIME(More(dialog, kModified), c.Now);
    // After accept the getters return the recomputed bounds, not the stored 2000 dates.
    dialog.accept();
    QCOMPARE(dialog.ModifiedDatetimeSelectedMode(), c.Index);
    COMPARE_TIME(dialog.ModifiedDatetimeLessValue(), c.Earlier);
    COMPARE_TIME(dialog.ModifiedDatetimeMoreValue(), c.Now);

    // Chosen by the user: computed at that moment.
    TfrmFilterOptions chosen;
    // now is captured by reference and changed after FormShow, so the expected bounds only match
    // if the preset reads the clock when it is chosen, not when the dialog opened.
    TDateTime now = At(1999, 1, 1);
    chosen.SetNowSource([&now] { return now; });
    chosen.FormShow();
    now = c.Now;
    Choose(Child<QComboBox>(chosen, kAccessed.Range), c.Index);
    COMPARE_TIME(Less(chosen, kAccessed), c.Earlier);
    COMPARE_TIME(More(chosen, kAccessed), c.Now);
  }
}

void TFilterOptionsDialogTest::CustomRangeIsKeptThroughOkFromTheSizeLink() {
  TDuplicateRemoveOptions options = Sample();
  // Mode 1 is the one-week preset; the created and modified rows stay on mode 0 from Sample.
  options.FilterAccessDatetimeSelectedMode = 1;  // a preset row beside two custom ones
  const TDuplicateRemoveOptions before = options;
  const TDateTime now = At(2025, 6, 15, 12, 0);
  // Tag 1 opens the size page; there is no user action, and OK stores every row back.
  RunWithoutLoop(options, 1, {true, true, true}, now, nullptr, true);
  // The custom rows come back exactly as stored, to the last bit.
  QCOMPARE(options.FilterCreateDatetimeLessValue, before.FilterCreateDatetimeLessValue);
  QCOMPARE(options.FilterCreateDatetimeMoreValue, before.FilterCreateDatetimeMoreValue);
  QCOMPARE(options.FilterModifiedDatetimeLessValue, before.FilterModifiedDatetimeLessValue);
  QCOMPARE(options.FilterModifiedDatetimeMoreValue, before.FilterModifiedDatetimeMoreValue);
  QCOMPARE(options.FilterCreateDatetimeSelectedMode, 0);
  // The preset row holds the week before the moment the dialog was opened.
  QCOMPARE(options.FilterAccessDatetimeSelectedMode, 1);
  // Mode 1 is a week, so the lower bound is now minus 7 days.
  COMPARE_TIME(options.FilterAccessDatetimeLessValue, now - 7);
  COMPARE_TIME(options.FilterAccessDatetimeMoreValue, now);
  // Nothing else moved.
  TDuplicateRemoveOptions expected = before;
  expected.FilterAccessDatetimeLessValue = options.FilterAccessDatetimeLessValue;
  expected.FilterAccessDatetimeMoreValue = options.FilterAccessDatetimeMoreValue;
  QVERIFY(options == expected);
}

void TFilterOptionsDialogTest::PickingADateByHandMakesTheRangeCustom() {
  TfrmFilterOptions dialog;
  // With now on 31 March 2024, preset 2 (one month) gives 29 February 2024 10:15 to 31 March 2024
  // 10:15.
  dialog.SetNowSource([] { return At(2024, 3, 31, 10, 15); });
  dialog.SetEnabledCreateDatetime(true);
  dialog.SetCreateDatetimeSelectedMode(2);
  dialog.FormShow();
  auto* range = Child<QComboBox>(dialog, kCreated.Range);
  // Back to the user's own range: the pickers keep the preset's dates as a start.
  Choose(range, 0);
  COMPARE_TIME(Less(dialog, kCreated), At(2024, 2, 29, 10, 15));
  COMPARE_TIME(More(dialog, kCreated), At(2024, 3, 31, 10, 15));

  Choose(range, 1);
  auto* earlier = Child<QDateTimeEdit>(dialog, kCreated.Less);
  // Focus is given to the picker before its date changes, as a hand edit would have it.
  earlier->setFocus();
  earlier->setDate(QDate(2024, 1, 5));  // as the calendar or the keyboard does
  // Editing a bound by hand drops the drop-down back to the custom range, even though a preset was
  // chosen.
  QCOMPARE(range->currentIndex(), 0);
  // Only the date changes: the preset week ran from 24 March 10:15, and setting 5 January keeps
  // 10:15.
  COMPARE_TIME(Less(dialog, kCreated), At(2024, 1, 5, 10, 15));  // the time of day stays
  dialog.accept();
  QCOMPARE(dialog.CreateDatetimeSelectedMode(), 0);
  COMPARE_TIME(dialog.CreateDatetimeLessValue(), At(2024, 1, 5, 10, 15));
}

void TFilterOptionsDialogTest::SelectedModeOutsideTheItemsShowsNoItem() {
  // Valid modes are 0 to 6, one for each of the seven drop-down items; each of these lies outside
  // that range.
  for (const int mode : {-1, 7, 1000, INT_MIN}) {
    TfrmFilterOptions dialog;
    dialog.SetNowSource([] { return At(2024, 3, 31); });
    dialog.SetCreateDatetimeSelectedMode(mode);
    dialog.SetCreateDatetimeLessValue(At(2020, 1, 1));
    dialog.SetCreateDatetimeMoreValue(At(2020, 2, 1));
    dialog.FormShow();
    // An out-of-range mode selects no item, the stored bounds are ignored and the pickers keep
    // their initial value; OK then reports mode -1, not the stored mode.
    QCOMPARE(Child<QComboBox>(dialog, kCreated.Range)->currentIndex(), -1);
    QCOMPARE(Less(dialog, kCreated), TfrmFilterOptions::InitialPickerValue());
    QCOMPARE(More(dialog, kCreated), TfrmFilterOptions::InitialPickerValue());
    dialog.accept();
    QCOMPARE(dialog.CreateDatetimeSelectedMode(), -1);
    QCOMPARE(dialog.CreateDatetimeLessValue(), TfrmFilterOptions::InitialPickerValue());
  }
  // Stored bounds no picker can show are held at the ends of its range.
  for (const TDateTime bad : {std::nan(""), 1e300, -1e300, HUGE_VAL}) {
    // NaN, the infinities and values beyond any date cannot be shown in a picker; after FormShow
    // and accept, the getter must still return a finite number.
    TfrmFilterOptions dialog;
    dialog.SetCreateDatetimeLessValue(bad);
    dialog.FormShow();
    dialog.accept();
    QVERIFY(std::isfinite(dialog.CreateDatetimeLessValue()));
  }
}

void TFilterOptionsDialogTest::RowsFollowTheirCheckBoxes() {
  TfrmFilterOptions dialog;
  dialog.SetEnabledCreateDatetime(true);
  dialog.SetEnabledModifiedDatetime(false);
  dialog.SetEnabledAccessedDatetime(true);
  dialog.SetEnabledFileSizeFilter(false);
  dialog.SetEnabledSkipHiddenFile(true);
  dialog.SetEnabledSkipSystemFile(false);
  // FormShow applies the enabled flags, so each date row and the size row already match their
  // check box before any user action.
  dialog.FormShow();
  // The drop-down and both pickers of a row are enabled together or not at all.
  const auto rowEnabled = [&dialog](const TRowNames& row) {
    const bool range = Child<QComboBox>(dialog, row.Range)->isEnabled();
    return range && Child<QDateTimeEdit>(dialog, row.Less)->isEnabled() &&
           Child<QDateTimeEdit>(dialog, row.More)->isEnabled();
  };
  const auto rowDisabled = [&dialog](const TRowNames& row) {
    return !Child<QComboBox>(dialog, row.Range)->isEnabled() &&
           !Child<QDateTimeEdit>(dialog, row.Less)->isEnabled() &&
           !Child<QDateTimeEdit>(dialog, row.More)->isEnabled();
  };
  QVERIFY(rowEnabled(kCreated));
  QVERIFY(rowDisabled(kModified));
  QVERIFY(rowEnabled(kAccessed));
  // The size row follows its box from the start, like the date rows.
  for (const char* name : {"cmbFilesizeMode", "edtFilesize", "cmbFilesizeunit"})
    QVERIFY2(!Child<QWidget>(dialog, name)->isEnabled(), name);
  QVERIFY(Child<QCheckBox>(dialog, "chkSkiphidden")->isChecked());
  QVERIFY(!Child<QCheckBox>(dialog, "chkSkipSystem")->isChecked());

  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  // The click lands 8 pixels in at mid-height, over the box's indicator, so a real mouse event
  // toggles it and the size widgets must follow.
  QTest::mouseClick(Child<QCheckBox>(dialog, "chkFilesize"), Qt::LeftButton, {},
                    QPoint(8, Child<QCheckBox>(dialog, "chkFilesize")->height() / 2));
  for (const char* name : {"cmbFilesizeMode", "edtFilesize", "cmbFilesizeunit"})
    QVERIFY2(Child<QWidget>(dialog, name)->isEnabled(), name);

  // Unticking a row disables it but keeps its values, and OK stores them.
  auto* created = Child<QCheckBox>(dialog, kCreated.Box);
  const TDateTime less = Less(dialog, kCreated);
  // click() toggles the box and emits the same signals as a user click, so it is the dialog's own
  // handler that disables the row.
  created->click();
  QVERIFY(rowDisabled(kCreated));
  dialog.accept();
  QVERIFY(!dialog.EnabledCreateDatetime());
  // The lower bound stored after accept equals what the picker showed before the box was unticked.
  QCOMPARE(dialog.CreateDatetimeLessValue(), less);
  QVERIFY(dialog.EnabledFileSizeFilter());
}

void TFilterOptionsDialogTest::OkCopiesEveryValueAndCancelNone() {
  const TFilterSwitches allOn{true, true, true};
  // Cancel, Escape and OK are each tried on fresh options; only OK may change anything.
  for (const char* answer : {"btnCancel", "escape", "btnOK"}) {
    TDuplicateRemoveOptions options = Sample();
    const TDuplicateRemoveOptions before = options;
    TFilterSwitches switches = allOn;
    // Runs inside the modal loop once the dialog opens, makes the same edits every time, then
    // answers. The size box starts ticked because the Size switch is on, so the click unticks it.
    WhenModalOpens([answer](QWidget* modal) {
      auto& dialog = *qobject_cast<TfrmFilterOptions*>(modal);
      Child<QCheckBox>(dialog, kModified.Box)->click();
      Choose(Child<QComboBox>(dialog, kModified.Range), 0);
      Child<QDateTimeEdit>(dialog, kModified.Less)->setDate(QDate(2001, 2, 3));
      Child<QCheckBox>(dialog, "chkFilesize")->click();
      Child<QComboBox>(dialog, "cmbFilesizeMode")->setCurrentIndex(1);
      Child<QComboBox>(dialog, "cmbFilesizeunit")->setCurrentIndex(0);
      Child<QSpinBox>(dialog, "edtFilesize")->setValue(777);
      Child<QCheckBox>(dialog, "chkSkipSystem")->click();
      if (QLatin1String(answer) == QLatin1String("escape")) {
        QTest::keyClick(modal, Qt::Key_Escape);
      } else {
        Child<QPushButton>(dialog, answer)->click();
      }
    });
    QWidget window;
    // EditFilterOptions shows the dialog modally with tag 1, the size page, and returns whether it
    // was accepted.
    const bool accepted = EditFilterOptions(&window, options, 1, switches);
    QCOMPARE(accepted, QLatin1String(answer) == QLatin1String("btnOK"));
    // Whatever the answer, no dialog is left as a child of the window after it closes.
    QVERIFY(window.findChildren<TfrmFilterOptions*>().isEmpty());
    if (!accepted) {
      QVERIFY(options == before);
      QVERIFY(switches.Dates && switches.Size && switches.Attributes);
      continue;
    }
    TDuplicateRemoveOptions expected = before;
    expected.EnabledFilterModifiedDatetime = true;
    // A new day, the stored time of day.
    COMPARE_TIME(options.FilterModifiedDatetimeLessValue, At(2001, 2, 3, 4, 5));
    expected.FilterModifiedDatetimeLessValue = options.FilterModifiedDatetimeLessValue;
    expected.EnableFilesizeFilter = false;
    expected.FilterSizeCompareMode = 1;
    expected.FilterSizeUnitMode = 0;
    expected.FilterSizeValue = 777;
    expected.FilterEnabledSkipSystemFile = true;
    QVERIFY(options == expected);
    QVERIFY(!switches.Size);                         // the size box is the page's switch
    QVERIFY(switches.Dates && switches.Attributes);  // pages not shown keep theirs
  }
}

void TFilterOptionsDialogTest::PageSwitchAndDialogAgreeAfterOk() {
  const TDateTime now = At(2024, 3, 31);
  const auto tick = [](std::initializer_list<const char*> names) {
    return [names](TfrmFilterOptions& dialog) {
      for (const char* name : names) Child<QCheckBox>(dialog, name)->click();
    };
  };
  // The dialog shows the boxes `on` ticked and the boxes `off` unticked.
  const auto shows = [](std::initializer_list<const char*> on,
                        std::initializer_list<const char*> off) {
    return [on, off](TfrmFilterOptions& dialog) {
      for (const char* name : on) QVERIFY2(Child<QCheckBox>(dialog, name)->isChecked(), name);
      for (const char* name : off) QVERIFY2(!Child<QCheckBox>(dialog, name)->isChecked(), name);
    };
  };

  // Size: the page's switch, not the stored flag, is what the dialog shows.
  TDuplicateRemoveOptions options = Sample();  // EnableFilesizeFilter is on
  // The switches start off, so the size box shows unticked even though Sample sets
  // EnableFilesizeFilter, and OK stores the flag as off.
  TFilterSwitches switches = RunWithoutLoop(options, 1, {}, now, shows({}, {"chkFilesize"}), true);
  QVERIFY(!switches.Size);
  QVERIFY(!options.EnableFilesizeFilter);
  switches = RunWithoutLoop(options, 1, {}, now, tick({"chkFilesize"}), true);
  QVERIFY(switches.Size);
  QVERIFY(options.EnableFilesizeFilter);

  // Dates: the rows show their stored flags whatever the switch, and OK with no row changed
  // keeps both the switch and the flags.
  options = Sample();  // created and accessed rows flagged
  // Tag 0 opens the date page; the switch stays off because no row's box was clicked.
  switches = RunWithoutLoop(options, 0, {}, now,
                            shows({kCreated.Box, kAccessed.Box}, {kModified.Box}), true);
  QVERIFY(!switches.Dates);
  QVERIFY(options.EnabledFilterCreateDatetime && options.EnabledFilterAccessedDatetime);
  // Ticking a row turns the group on.
  switches = RunWithoutLoop(options, 0, {}, now, tick({kModified.Box}), true);
  QVERIFY(switches.Dates);
  QVERIFY(options.EnabledFilterModifiedDatetime);
  // Unticking a row while others stay ticked keeps it on; unticking the last turns it off.
  switches = RunWithoutLoop(options, 0, switches, now, tick({kModified.Box}), true);
  QVERIFY(switches.Dates);
  // Unticking created and accessed leaves no row ticked, so Dates turns off.
  switches = RunWithoutLoop(options, 0, switches, now, tick({kCreated.Box, kAccessed.Box}), true);
  QVERIFY(!switches.Dates);
  // A switch that is on stays on when OK changes no row, even with none ticked.
  switches = RunWithoutLoop(options, 0, {true, false, false}, now, nullptr, true);
  QVERIFY(switches.Dates);

  // Attributes: the skip boxes show their stored flags too.
  options = Sample();  // skip hidden flagged
  switches = RunWithoutLoop(options, 2, {}, now, shows({"chkSkiphidden"}, {"chkSkipSystem"}), true);
  QVERIFY(!switches.Attributes);
  QVERIFY(options.FilterEnabledSkipHiddenFile);
  // Ticking one skip box turns the Attributes switch on, and the other skip flag keeps its stored
  // value.
  switches = RunWithoutLoop(options, 2, {}, now, tick({"chkSkipSystem"}), true);
  QVERIFY(switches.Attributes);
  QVERIFY(options.FilterEnabledSkipSystemFile && options.FilterEnabledSkipHiddenFile);

  // A page that is not shown keeps its values and its switch.
  options = Sample();
  // Tag 1 shows only the size page: Dates and Attributes stay off with their flags unchanged, and
  // Size, already on, stays on.
  switches = RunWithoutLoop(options, 1, {false, true, false}, now, nullptr, true);
  QVERIFY(!switches.Dates && switches.Size && !switches.Attributes);
  QVERIFY(options.EnabledFilterCreateDatetime && options.EnabledFilterAccessedDatetime);
  QVERIFY(options.FilterEnabledSkipHiddenFile);

  // Cancel leaves the switches as they were.
  switches = RunWithoutLoop(options, 0, {true, true, true}, now, tick({kCreated.Box}), false);
  QVERIFY(switches.Dates && switches.Size && switches.Attributes);
}

void TFilterOptionsDialogTest::OutOfRangeSizeValuesAndModes() {
  struct TCase {
    std::int64_t Value;
    int Shown;
  };
  // Each case is a stored size and what the spin box shows: values above 100000000 show as that
  // maximum, values below 0 show as 0, and 4096 shows as itself.
  for (const TCase& c : {TCase{5'000'000'000'123, 100000000}, TCase{100000001, 100000000},
                         TCase{-5, 0}, TCase{INT64_MIN, 0}, TCase{4096, 4096}}) {
    TfrmFilterOptions dialog;
    dialog.SetFilterSizeValue(c.Value);
    dialog.FormShow();
    QCOMPARE(Child<QSpinBox>(dialog, "edtFilesize")->value(), c.Shown);
  }

  // Modes travel as their low byte; one the drop-down does not list selects nothing and comes
  // back as 255.
  TDuplicateRemoveOptions options = Sample();
  // 0x102 is 258; only its low byte, 2, reaches the drop-down, and OK stores 2.
  options.FilterSizeCompareMode = 0x102;  // low byte 2: "<"
  options.FilterSizeUnitMode = 7;
  TfrmFilterOptions dialog;
  TFilterSwitches switches;
  LoadFilterDialog(dialog, options, 1, switches);
  dialog.FormShow();
  QCOMPARE(Child<QComboBox>(dialog, "cmbFilesizeMode")->currentText(), QStringLiteral("<"));
  // Unit 7 is past the four listed units, 0 to 3, so no item is selected and OK stores 255.
  QCOMPARE(Child<QComboBox>(dialog, "cmbFilesizeunit")->currentIndex(), -1);
  dialog.accept();
  StoreFilterDialog(dialog, options, switches);
  QCOMPARE(options.FilterSizeCompareMode, 2);
  QCOMPARE(options.FilterSizeUnitMode, 255);
}

// Builds the QApplication the widgets need and runs the private slots in declaration order,
// starting with initTestCase.
QTEST_MAIN(TFilterOptionsDialogTest)
#include "FilterOptionsDialog_test.moc"

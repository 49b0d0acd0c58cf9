#include "ui/dialogs/FilterOptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <algorithm>
#include <cmath>
#include <string_view>

#include "options/DuplicateRemoveOptions.h"
#include "options/SearchRequest.h"
#include "ui/MetroControls.h"
#include "ui/Theme.h"

namespace brindle {
namespace {

constexpr int kClientWidth = 494;
constexpr int kClientHeight = 375;
constexpr int kRowLeft = 24;
constexpr int kControlLeft = 44;
constexpr int kControlHeight = 26;
constexpr int kPickerWidth = 190;

inline constexpr std::array<std::string_view, 3> SizeCompareItems = {">", "=", "<"};
inline constexpr std::array<std::string_view, 4> SizeUnitItems = {"Byte", "KB", "MB", "GB"};

// The day a date-time counts from, and the pickers' range: nothing a file system can store
// lies outside it, and every value inside converts to a whole day count without overflow.
const QDate kDayZero(1899, 12, 30);
const QDate kFirstPickerDate(1601, 1, 1);
const QDate kLastPickerDate(9999, 12, 31);

// The time of day a picker holds besides the date it shows, as a fraction of a day.
constexpr const char* kTimeOfDayProperty = "TimeOfDay";

QComboBox* MakeDropDown(QWidget* parent, const char* name, int x, int y, int width) {
  auto* list = new QComboBox(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setEditable(false);
  list->setGeometry(x, y, width, kControlHeight);
  return list;
}

QDateTimeEdit* MakePicker(QWidget* parent, const char* name, int x, int y) {
  auto* picker = new QDateTimeEdit(parent);
  picker->setObjectName(QString::fromLatin1(name));
  // The values are wall-clock times without a zone: holding them as UTC keeps Qt from moving
  // a time that the local clock skips or repeats.
  picker->setTimeSpec(Qt::UTC);
  picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  picker->setCalendarPopup(true);
  picker->setDateRange(kFirstPickerDate, kLastPickerDate);
  picker->setGeometry(x, y, kPickerWidth, kControlHeight);
  TfrmFilterOptions::SetPickerValue(*picker, TfrmFilterOptions::InitialPickerValue());
  return picker;
}

}  // namespace

TfrmFilterOptions::TfrmFilterOptions(QWidget* parent) : QDialog(parent), FNow(&NowLocal) {
  auto* panel = PrepareWizardDialog(*this, QStringLiteral("frmFilterOptions"),
                                    QStringLiteral("File Filter Options"), kClientWidth,
                                    kClientHeight, QStringLiteral("pelFilter"));

  nbFilter = new QStackedWidget(panel);
  nbFilter->setObjectName(QStringLiteral("nbFilter"));
  nbFilter->setGeometry(0, 0, kClientWidth, 320);
  for (const char* name : {"tabDate", "tabSize", "tabAttribute"}) {
    auto* page = new QWidget(nbFilter);
    page->setObjectName(QString::fromLatin1(name));
    nbFilter->addWidget(page);
  }
  BuildDatePage(nbFilter->widget(0));
  BuildSizePage(nbFilter->widget(1));
  BuildAttributePage(nbFilter->widget(2));
  nbFilter->setCurrentIndex(1);

  auto* ok = MakeTile(panel, QStringLiteral("btnOK"), QStringLiteral("OK"),
                      kClientWidth - 20 - 2 * 100 - 10, 331, 100, 28);
  ok->setDefault(true);
  ok->setAutoDefault(true);
  auto* cancel = MakeTile(panel, QStringLiteral("btnCancel"), QStringLiteral("Cancel"),
                          kClientWidth - 20 - 100, 331, 100, 28);
  cancel->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmFilterOptions::BuildDatePage(QWidget* page) {
  struct TRowNames {
    const char* Box;
    const char* Caption;
    const char* Range;
    const char* Less;
    const char* More;
  };
  static constexpr std::array<TRowNames, kDateRowCount> kRows = {{
      {"chkCreatedatetime", "Date and time created", "cmbCreatetime", "dpCreateLessDT",
       "dpCreateMoreDT"},
      {"chkModifieddatetime", "Date and time last modified", "cmbModifiedDT", "dpModifiedLessDT",
       "dpModifiedMoreDT"},
      {"chkAccessdatetime", "Date and time last accessed", "cmbAccessDT", "dpAccessLessDT",
       "dpAccessMoreDT"},
  }};
  constexpr int kRowPitch = 100;
  constexpr int kRangeWidth = 2 * kPickerWidth + 40;
  for (std::size_t i = 0; i < kDateRowCount; ++i) {
    const int top = 14 + static_cast<int>(i) * kRowPitch;
    TDateRow& row = FDateRows[i];
    row.Box = MakeCheckBox(page, kRows[i].Box, kRows[i].Caption, kRowLeft, top);
    row.Range = MakeDropDown(page, kRows[i].Range, kControlLeft, top + 26, kRangeWidth);
    row.Less = MakePicker(page, kRows[i].Less, kControlLeft, top + 58);
    auto* between = new QLabel(QStringLiteral("and"), page);
    between->setFont(WizardFont(13));
    between->setAlignment(Qt::AlignCenter);
    between->setGeometry(kControlLeft + kPickerWidth, top + 58, 40, kControlHeight);
    row.More = MakePicker(page, kRows[i].More, kControlLeft + kPickerWidth + 40, top + 58);
  }
  const auto& created = FDateRows[kCreateRow];
  const auto& modified = FDateRows[kModifiedRow];
  const auto& accessed = FDateRows[kAccessRow];
  connect(created.Box, &QCheckBox::clicked, this, &TfrmFilterOptions::chkCreatedatetimeClick);
  connect(modified.Box, &QCheckBox::clicked, this, &TfrmFilterOptions::chkModifieddatetimeClick);
  connect(accessed.Box, &QCheckBox::clicked, this, &TfrmFilterOptions::chkAccessdatetimeClick);
  // activated: the user's choice only; FieldsToControls runs the handlers itself.
  connect(created.Range, &QComboBox::activated, this, &TfrmFilterOptions::cmbCreatetimeChange);
  connect(modified.Range, &QComboBox::activated, this, &TfrmFilterOptions::cmbModifiedDTChange);
  connect(accessed.Range, &QComboBox::activated, this, &TfrmFilterOptions::cmbAccessDTChange);
  for (const TDateRow& row : FDateRows) {
    for (QDateTimeEdit* picker : {row.Less, row.More}) {
      connect(picker, &QDateTimeEdit::dateChanged, this, [this, &row] { PickerEdited(row); });
    }
  }
}

void TfrmFilterOptions::BuildSizePage(QWidget* page) {
  chkFilesize = MakeCheckBox(page, "chkFilesize", "Find files of size:", kRowLeft, 14);
  constexpr int kTop = 44;
  cmbFilesizeMode = MakeDropDown(page, "cmbFilesizeMode", kControlLeft, kTop, 70);
  edtFilesize = new QSpinBox(page);
  edtFilesize->setObjectName(QStringLiteral("edtFilesize"));
  edtFilesize->setRange(static_cast<int>(kMinFilterSizeValue),
                        static_cast<int>(kMaxFilterSizeValue));
  edtFilesize->setValue(0);
  edtFilesize->setGeometry(kControlLeft + 78, kTop, 180, kControlHeight);
  cmbFilesizeunit = MakeDropDown(page, "cmbFilesizeunit", kControlLeft + 266, kTop, 90);
  connect(chkFilesize, &QCheckBox::clicked, this, &TfrmFilterOptions::chkFilesizeClick);
}

void TfrmFilterOptions::BuildAttributePage(QWidget* page) {
  chkSkiphidden = MakeCheckBox(page, "chkSkiphidden", "Skip hidden files", kRowLeft, 14);
  chkSkipSystem = MakeCheckBox(page, "chkSkipSystem", "Skip system files", kRowLeft, 44);
}

TDateTime TfrmFilterOptions::InitialPickerValue() {
  return static_cast<TDateTime>(kDayZero.daysTo(QDate(2012, 12, 8))) + (22.0 * 60 + 40) / 1440.0;
}

// A picker shows the date only, like a date picker in date mode; the time of day travels with
// it untouched, so a value comes back exactly as it went in (a stored range is not nudged by
// opening the dialog), and picking another day keeps the time.
void TfrmFilterOptions::SetPickerValue(QDateTimeEdit& picker, TDateTime value) {
  const double firstDay = static_cast<double>(kDayZero.daysTo(kFirstPickerDate));
  const double lastDay = static_cast<double>(kDayZero.daysTo(kLastPickerDate));
  if (std::isnan(value)) value = firstDay;
  value = std::clamp(value, firstDay, lastDay + 0.5);
  const double day = std::floor(value);
  picker.setProperty(kTimeOfDayProperty, value - day);
  picker.setDate(kDayZero.addDays(static_cast<qint64>(day)));
}

TDateTime TfrmFilterOptions::PickerValue(const QDateTimeEdit& picker) {
  return static_cast<TDateTime>(kDayZero.daysTo(picker.date())) +
         picker.property(kTimeOfDayProperty).toDouble();
}

void TfrmFilterOptions::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TfrmFilterOptions::FormShow() {
  if (static_cast<unsigned>(FFilterMode) < 3u) nbFilter->setCurrentIndex(FFilterMode);
  FillComboBoxes();
  FieldsToControls();
}

void TfrmFilterOptions::FillComboBoxes() {
  // Cleared first, so that showing the dialog again does not list every item twice.
  for (const TDateRow& row : FDateRows) {
    row.Range->clear();
    for (const std::string_view item : DateRangeItems) row.Range->addItem(ToQString(item));
  }
  cmbFilesizeMode->clear();
  for (const std::string_view item : SizeCompareItems) cmbFilesizeMode->addItem(ToQString(item));
  cmbFilesizeunit->clear();
  for (const std::string_view item : SizeUnitItems) cmbFilesizeunit->addItem(ToQString(item));
}

void TfrmFilterOptions::FieldsToControls() {
  FDateRows[kCreateRow].Box->setChecked(FEnabledCreateDatetime);
  chkCreatedatetimeClick();
  FDateRows[kModifiedRow].Box->setChecked(FEnabledModifiedDatetime);
  chkModifieddatetimeClick();
  FDateRows[kAccessRow].Box->setChecked(FEnabledAccessedDatetime);
  chkAccessdatetimeClick();

  // A custom range ("Look for date time between...", item 0) is the user's own pair of dates:
  // it is shown as stored, or OK from any page would replace it with [now, now]. Only the
  // presets, which are distances back from now, are computed afresh.
  struct TStored {
    int SelectedMode;
    TDateTime Less;
    TDateTime More;
  };
  const std::array<TStored, kDateRowCount> stored = {{
      {FCreateDatetimeSelectedMode, FCreateDatetimeLessValue, FCreateDatetimeMoreValue},
      {FModifiedDatetimeSelectedMode, FModifiedDatetimeLessValue, FModifiedDatetimeMoreValue},
      {FAccessDatetimeSelectedMode, FAccessDatetimeLessValue, FAccessDatetimeMoreValue},
  }};
  for (std::size_t i = 0; i < kDateRowCount; ++i) {
    const TDateRow& row = FDateRows[i];
    const int mode = stored[i].SelectedMode;
    if (mode < 0 || mode >= row.Range->count()) {
      row.Range->setCurrentIndex(-1);
      continue;
    }
    row.Range->setCurrentIndex(mode);
    if (mode == 0) {
      FSettingPickers = true;
      SetPickerValue(*row.Less, stored[i].Less);
      SetPickerValue(*row.More, stored[i].More);
      FSettingPickers = false;
    } else {
      DateRangeChange(row);
    }
  }

  chkFilesize->setChecked(FEnabledFileSizeFilter);
  chkFilesizeClick();
  cmbFilesizeMode->setCurrentIndex(static_cast<int>(FSizeCompareMode));
  cmbFilesizeunit->setCurrentIndex(static_cast<int>(FSizeUnitMode));
  edtFilesize->setValue(
      static_cast<int>(std::clamp(FFilterSizeValue, kMinFilterSizeValue, kMaxFilterSizeValue)));

  chkSkiphidden->setChecked(FEnabledSkipHiddenFile);
  chkSkipSystem->setChecked(FEnabledSkipSystemFile);
}

void TfrmFilterOptions::ControlsToFields() {
  const TDateRow& created = FDateRows[kCreateRow];
  FEnabledCreateDatetime = created.Box->isChecked();
  FCreateDatetimeSelectedMode = created.Range->currentIndex();
  FCreateDatetimeLessValue = PickerValue(*created.Less);
  FCreateDatetimeMoreValue = PickerValue(*created.More);
  const TDateRow& modified = FDateRows[kModifiedRow];
  FEnabledModifiedDatetime = modified.Box->isChecked();
  FModifiedDatetimeSelectedMode = modified.Range->currentIndex();
  FModifiedDatetimeLessValue = PickerValue(*modified.Less);
  FModifiedDatetimeMoreValue = PickerValue(*modified.More);
  const TDateRow& accessed = FDateRows[kAccessRow];
  FEnabledAccessedDatetime = accessed.Box->isChecked();
  FAccessDatetimeSelectedMode = accessed.Range->currentIndex();
  FAccessDatetimeLessValue = PickerValue(*accessed.Less);
  FAccessDatetimeMoreValue = PickerValue(*accessed.More);

  FEnabledFileSizeFilter = chkFilesize->isChecked();
  // The modes travel as one byte: no item chosen (-1) comes back as 255.
  FSizeCompareMode =
      static_cast<TSizeCompareMode>(static_cast<std::uint8_t>(cmbFilesizeMode->currentIndex()));
  FSizeUnitMode =
      static_cast<TSizeUnitMode>(static_cast<std::uint8_t>(cmbFilesizeunit->currentIndex()));
  FFilterSizeValue = edtFilesize->value();

  FEnabledSkipHiddenFile = chkSkiphidden->isChecked();
  FEnabledSkipSystemFile = chkSkipSystem->isChecked();
}

void TfrmFilterOptions::done(int result) {
  if (result == QDialog::Accepted) ControlsToFields();
  QDialog::done(result);
}

void TfrmFilterOptions::chkCreatedatetimeClick() {
  DateRowClick(FDateRows[kCreateRow]);
}
void TfrmFilterOptions::chkModifieddatetimeClick() {
  DateRowClick(FDateRows[kModifiedRow]);
}
void TfrmFilterOptions::chkAccessdatetimeClick() {
  DateRowClick(FDateRows[kAccessRow]);
}

void TfrmFilterOptions::DateRowClick(const TDateRow& row) {
  const bool on = row.Box->isChecked();
  row.Range->setEnabled(on);
  row.Less->setEnabled(on);
  row.More->setEnabled(on);
}

void TfrmFilterOptions::chkFilesizeClick() {
  const bool on = chkFilesize->isChecked();
  cmbFilesizeMode->setEnabled(on);
  edtFilesize->setEnabled(on);
  cmbFilesizeunit->setEnabled(on);
}

void TfrmFilterOptions::cmbCreatetimeChange() {
  DateRangeChange(FDateRows[kCreateRow]);
}
void TfrmFilterOptions::cmbModifiedDTChange() {
  DateRangeChange(FDateRows[kModifiedRow]);
}
void TfrmFilterOptions::cmbAccessDTChange() {
  DateRangeChange(FDateRows[kAccessRow]);
}

// Choosing "Look for date time between..." keeps whatever the pickers show as the start of the
// user's own range; only a preset replaces it.
void TfrmFilterOptions::DateRangeChange(const TDateRow& row) {
  const int index = row.Range->currentIndex();
  if (index <= 0) return;
  TDateTime earlier = 0;
  TDateTime later = 0;
  if (!PresetDateRange(index, FNow(), earlier, later)) return;
  FSettingPickers = true;
  SetPickerValue(*row.Less, earlier);
  SetPickerValue(*row.More, later);
  FSettingPickers = false;
}

// A date picked by hand makes the row a range of the user's own: a preset would be computed
// afresh at the search and the picked date silently ignored.
void TfrmFilterOptions::PickerEdited(const TDateRow& row) {
  if (FSettingPickers || row.Range->currentIndex() == 0) return;
  row.Range->setCurrentIndex(0);
}

}  // namespace brindle

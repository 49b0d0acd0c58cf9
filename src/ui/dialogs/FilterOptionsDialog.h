#pragma once
// TfrmFilterOptions (object name "frmFilterOptions"): the filter settings of a search on three
// pages, of which one is shown: the file dates (page 0: created, last modified, last accessed,
// each a check box, a drop-down of date ranges and two date pickers), the file size (page 1)
// and the attributes (page 2).
//
// The dialog works on its own copy of the settings, held in the properties below. The caller
// sets them and FilterMode (the page), shows the dialog (FormShow fills the controls), and
// reads the properties back after OK: closing with OK copies the controls into the properties
// (ControlsToFields); any other close leaves the properties as they were set. EditFilterOptions
// (ui/FilterEditing.h) does all of that for the wizard.
//
// Date-times are local wall-clock times (days since 1899-12-30, the time of day as the
// fraction). A preset range ("1 week ago and now" ... "3 year ago and now") is computed from
// the moment it is chosen; "Look for date time between..." and no choice keep the pickers'
// values. GUI thread only.

#include <QDialog>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "common/DateTime.h"
#include "search/SearchTypes.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QSpinBox;
class QStackedWidget;

namespace brindle {

class TfrmFilterOptions : public QDialog {
  Q_OBJECT

 public:
  // The current local date-time; NowLocal unless a test fixes it.
  using TNowSource = std::function<TDateTime()>;

  explicit TfrmFilterOptions(QWidget* parent = nullptr);

  void SetNowSource(TNowSource now) { FNow = std::move(now); }

  // Properties (the dialog's copy of the settings).
  [[nodiscard]] bool EnabledModifiedDatetime() const { return FEnabledModifiedDatetime; }
  void SetEnabledModifiedDatetime(bool value) { FEnabledModifiedDatetime = value; }
  [[nodiscard]] bool EnabledCreateDatetime() const { return FEnabledCreateDatetime; }
  void SetEnabledCreateDatetime(bool value) { FEnabledCreateDatetime = value; }
  [[nodiscard]] bool EnabledAccessedDatetime() const { return FEnabledAccessedDatetime; }
  void SetEnabledAccessedDatetime(bool value) { FEnabledAccessedDatetime = value; }
  [[nodiscard]] TDateTime AccessDatetimeLessValue() const { return FAccessDatetimeLessValue; }
  void SetAccessDatetimeLessValue(TDateTime value) { FAccessDatetimeLessValue = value; }
  [[nodiscard]] TDateTime ModifiedDatetimeLessValue() const { return FModifiedDatetimeLessValue; }
  void SetModifiedDatetimeLessValue(TDateTime value) { FModifiedDatetimeLessValue = value; }
  [[nodiscard]] TDateTime CreateDatetimeLessValue() const { return FCreateDatetimeLessValue; }
  void SetCreateDatetimeLessValue(TDateTime value) { FCreateDatetimeLessValue = value; }
  [[nodiscard]] TDateTime AccessDatetimeMoreValue() const { return FAccessDatetimeMoreValue; }
  void SetAccessDatetimeMoreValue(TDateTime value) { FAccessDatetimeMoreValue = value; }
  [[nodiscard]] TDateTime ModifiedDatetimeMoreValue() const { return FModifiedDatetimeMoreValue; }
  void SetModifiedDatetimeMoreValue(TDateTime value) { FModifiedDatetimeMoreValue = value; }
  [[nodiscard]] TDateTime CreateDatetimeMoreValue() const { return FCreateDatetimeMoreValue; }
  void SetCreateDatetimeMoreValue(TDateTime value) { FCreateDatetimeMoreValue = value; }
  // A mode outside the drop-down's items selects none of them; no item is read back as 255
  // (the low byte of -1).
  [[nodiscard]] TSizeCompareMode SizeCompareMode() const { return FSizeCompareMode; }
  void SetSizeCompareMode(TSizeCompareMode value) { FSizeCompareMode = value; }
  [[nodiscard]] TSizeUnitMode SizeUnitMode() const { return FSizeUnitMode; }
  void SetSizeUnitMode(TSizeUnitMode value) { FSizeUnitMode = value; }
  [[nodiscard]] std::int64_t FilterSizeValue() const { return FFilterSizeValue; }
  void SetFilterSizeValue(std::int64_t value) { FFilterSizeValue = value; }
  [[nodiscard]] bool EnabledSkipHiddenFile() const { return FEnabledSkipHiddenFile; }
  void SetEnabledSkipHiddenFile(bool value) { FEnabledSkipHiddenFile = value; }
  [[nodiscard]] bool EnabledSkipSystemFile() const { return FEnabledSkipSystemFile; }
  void SetEnabledSkipSystemFile(bool value) { FEnabledSkipSystemFile = value; }
  // The page to show: 0 dates, 1 size, 2 attributes; any other value leaves the size page.
  [[nodiscard]] int FilterMode() const { return FFilterMode; }
  void SetFilterMode(int value) { FFilterMode = value; }
  // Index of the chosen date range, -1 for none.
  [[nodiscard]] int AccessDatetimeSelectedMode() const { return FAccessDatetimeSelectedMode; }
  void SetAccessDatetimeSelectedMode(int value) { FAccessDatetimeSelectedMode = value; }
  [[nodiscard]] int ModifiedDatetimeSelectedMode() const { return FModifiedDatetimeSelectedMode; }
  void SetModifiedDatetimeSelectedMode(int value) { FModifiedDatetimeSelectedMode = value; }
  [[nodiscard]] int CreateDatetimeSelectedMode() const { return FCreateDatetimeSelectedMode; }
  void SetCreateDatetimeSelectedMode(int value) { FCreateDatetimeSelectedMode = value; }
  [[nodiscard]] bool EnabledFileSizeFilter() const { return FEnabledFileSizeFilter; }
  void SetEnabledFileSizeFilter(bool value) { FEnabledFileSizeFilter = value; }

  // What showing the dialog does: the page of FilterMode, the drop-down items, the controls
  // from the properties. Tests call it instead of showing the dialog.
  void FormShow();
  void FillComboBoxes();
  // Properties to controls. A date row's preset 1 to 6 is recomputed from now; a row with
  // "Look for date time between..." shows its stored bounds; a row with no valid preset shows
  // an empty drop-down and the pickers' initial value. Each check box's row follows the box.
  void FieldsToControls();
  // Controls to properties, every row whether enabled or not (run by OK).
  void ControlsToFields();

  // OK copies the controls into the properties before the dialog closes.
  void done(int result) override;

  // The value a date picker holds (date and time of day, though only the date is shown).
  [[nodiscard]] static TDateTime PickerValue(const QDateTimeEdit& picker);
  static void SetPickerValue(QDateTimeEdit& picker, TDateTime value);

  // What a date picker holds until a range is chosen: 8 December 2012, 22:40.
  [[nodiscard]] static TDateTime InitialPickerValue();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct TDateRow {
    QCheckBox* Box = nullptr;
    QComboBox* Range = nullptr;
    QDateTimeEdit* Less = nullptr;
    QDateTimeEdit* More = nullptr;
  };
  enum TDateRowIndex : std::size_t { kCreateRow, kModifiedRow, kAccessRow, kDateRowCount };

  void BuildDatePage(QWidget* page);
  void BuildSizePage(QWidget* page);
  void BuildAttributePage(QWidget* page);

  void chkCreatedatetimeClick();
  void chkModifieddatetimeClick();
  void chkAccessdatetimeClick();
  void chkFilesizeClick();
  void cmbCreatetimeChange();
  void cmbModifiedDTChange();
  void cmbAccessDTChange();
  void DateRowClick(const TDateRow& row);
  void DateRangeChange(const TDateRow& row);
  void PickerEdited(const TDateRow& row);

  TNowSource FNow;
  bool FSettingPickers = false;

  bool FEnabledModifiedDatetime = false;
  bool FEnabledCreateDatetime = false;
  bool FEnabledAccessedDatetime = false;
  TDateTime FAccessDatetimeLessValue = 0;
  TDateTime FModifiedDatetimeLessValue = 0;
  TDateTime FCreateDatetimeLessValue = 0;
  TDateTime FAccessDatetimeMoreValue = 0;
  TDateTime FModifiedDatetimeMoreValue = 0;
  TDateTime FCreateDatetimeMoreValue = 0;
  TSizeCompareMode FSizeCompareMode = TSizeCompareMode::scGreater;
  TSizeUnitMode FSizeUnitMode = TSizeUnitMode::suByte;
  std::int64_t FFilterSizeValue = 0;
  bool FEnabledSkipHiddenFile = false;
  bool FEnabledSkipSystemFile = false;
  int FFilterMode = 0;
  int FAccessDatetimeSelectedMode = 0;
  int FModifiedDatetimeSelectedMode = 0;
  int FCreateDatetimeSelectedMode = 0;
  bool FEnabledFileSizeFilter = false;

  QStackedWidget* nbFilter = nullptr;
  std::array<TDateRow, kDateRowCount> FDateRows{};
  QCheckBox* chkFilesize = nullptr;
  QComboBox* cmbFilesizeMode = nullptr;
  QSpinBox* edtFilesize = nullptr;
  QComboBox* cmbFilesizeunit = nullptr;
  QCheckBox* chkSkiphidden = nullptr;
  QCheckBox* chkSkipSystem = nullptr;
};

}  // namespace brindle

#include "ui/FilterEditing.h"

#include <QPointer>
#include <cstdint>

#include "ui/dialogs/EditFileTypeDialog.h"
#include "ui/dialogs/FilterOptionsDialog.h"

namespace brindle {
namespace {

// The modes are stored as integers but travel through the dialog as one byte.
TSizeCompareMode CompareModeOf(std::int32_t stored) {
  return static_cast<TSizeCompareMode>(static_cast<std::uint8_t>(stored));
}
TSizeUnitMode UnitModeOf(std::int32_t stored) {
  return static_cast<TSizeUnitMode>(static_cast<std::uint8_t>(stored));
}
std::int32_t StoredMode(auto mode) {
  return static_cast<std::uint8_t>(mode);
}

// Runs a dialog made for this one edit and frees it. The parent may go away while the dialog
// runs (the window closing under it); the dialog then went with it and counts as cancelled.
template <typename TDialog, typename TStore>
bool RunOnce(TDialog* made, TStore&& store) {
  QPointer<TDialog> dialog(made);
  const int result = dialog->exec();
  if (dialog.isNull()) return false;
  const bool accepted = result == QDialog::Accepted;
  if (accepted) store(*dialog);
  delete dialog.data();
  return accepted;
}

}  // namespace

bool EditFileTypes(QWidget* parent, TDuplicateRemoveOptions& options, TEditFiletypeMode mode) {
  auto* dialog = new TfrmEditfiletype(parent);
  dialog->SetOptions(&options);
  dialog->SetEditFileTypeMode(mode);
  // The dialog writes the list itself when it closes with OK.
  return RunOnce(dialog, [](TfrmEditfiletype&) {});
}

void LoadFilterDialog(TfrmFilterOptions& dialog, const TDuplicateRemoveOptions& options,
                      int filterMode, const TFilterSwitches& switches) {
  dialog.SetEnabledModifiedDatetime(options.EnabledFilterModifiedDatetime);
  dialog.SetEnabledCreateDatetime(options.EnabledFilterCreateDatetime);
  dialog.SetEnabledAccessedDatetime(options.EnabledFilterAccessedDatetime);
  dialog.SetAccessDatetimeLessValue(options.FilterAccessDatetimeLessValue);
  dialog.SetModifiedDatetimeLessValue(options.FilterModifiedDatetimeLessValue);
  dialog.SetCreateDatetimeLessValue(options.FilterCreateDatetimeLessValue);
  dialog.SetAccessDatetimeMoreValue(options.FilterAccessDatetimeMoreValue);
  dialog.SetModifiedDatetimeMoreValue(options.FilterModifiedDatetimeMoreValue);
  dialog.SetCreateDatetimeMoreValue(options.FilterCreateDatetimeMoreValue);
  dialog.SetSizeCompareMode(CompareModeOf(options.FilterSizeCompareMode));
  dialog.SetSizeUnitMode(UnitModeOf(options.FilterSizeUnitMode));
  dialog.SetFilterSizeValue(options.FilterSizeValue);
  dialog.SetEnabledSkipHiddenFile(options.FilterEnabledSkipHiddenFile);
  dialog.SetEnabledSkipSystemFile(options.FilterEnabledSkipSystemFile);
  dialog.SetFilterMode(filterMode);
  dialog.SetAccessDatetimeSelectedMode(options.FilterAccessDatetimeSelectedMode);
  dialog.SetModifiedDatetimeSelectedMode(options.FilterModifiedDatetimeSelectedMode);
  dialog.SetCreateDatetimeSelectedMode(options.FilterCreateDatetimeSelectedMode);

  // The size box is the size switch: ticking it in the dialog is what makes the search use it,
  // and the switch would otherwise overwrite the dialog's choice when the window closes.
  dialog.SetEnabledFileSizeFilter(switches.Size);
}

void StoreFilterDialog(const TfrmFilterOptions& dialog, TDuplicateRemoveOptions& options,
                       TFilterSwitches& switches) {
  // The rows opened with the stored flags, so the options still hold what each row showed.
  const bool created = dialog.EnabledCreateDatetime();
  const bool modified = dialog.EnabledModifiedDatetime();
  const bool accessed = dialog.EnabledAccessedDatetime();
  const bool hidden = dialog.EnabledSkipHiddenFile();
  const bool system = dialog.EnabledSkipSystemFile();
  const bool datesChanged = created != options.EnabledFilterCreateDatetime ||
                            modified != options.EnabledFilterModifiedDatetime ||
                            accessed != options.EnabledFilterAccessedDatetime;
  const bool attributesChanged = hidden != options.FilterEnabledSkipHiddenFile ||
                                 system != options.FilterEnabledSkipSystemFile;

  options.EnabledFilterModifiedDatetime = dialog.EnabledModifiedDatetime();
  options.EnabledFilterCreateDatetime = dialog.EnabledCreateDatetime();
  options.EnabledFilterAccessedDatetime = dialog.EnabledAccessedDatetime();
  options.FilterAccessDatetimeLessValue = dialog.AccessDatetimeLessValue();
  options.FilterModifiedDatetimeLessValue = dialog.ModifiedDatetimeLessValue();
  options.FilterCreateDatetimeLessValue = dialog.CreateDatetimeLessValue();
  options.FilterAccessDatetimeMoreValue = dialog.AccessDatetimeMoreValue();
  options.FilterModifiedDatetimeMoreValue = dialog.ModifiedDatetimeMoreValue();
  options.FilterCreateDatetimeMoreValue = dialog.CreateDatetimeMoreValue();
  options.FilterSizeCompareMode = StoredMode(dialog.SizeCompareMode());
  options.FilterSizeUnitMode = StoredMode(dialog.SizeUnitMode());
  options.FilterSizeValue = dialog.FilterSizeValue();
  options.FilterEnabledSkipHiddenFile = dialog.EnabledSkipHiddenFile();
  options.FilterEnabledSkipSystemFile = dialog.EnabledSkipSystemFile();
  options.FilterAccessDatetimeSelectedMode = dialog.AccessDatetimeSelectedMode();
  options.FilterModifiedDatetimeSelectedMode = dialog.ModifiedDatetimeSelectedMode();
  options.FilterCreateDatetimeSelectedMode = dialog.CreateDatetimeSelectedMode();
  options.EnableFilesizeFilter = dialog.EnabledFileSizeFilter();

  switches.Size = dialog.EnabledFileSizeFilter();
  if (datesChanged) switches.Dates = created || modified || accessed;
  if (attributesChanged) switches.Attributes = hidden || system;
}

bool EditFilterOptions(QWidget* parent, TDuplicateRemoveOptions& options, int filterMode,
                       TFilterSwitches& switches) {
  auto* dialog = new TfrmFilterOptions(parent);
  LoadFilterDialog(*dialog, options, filterMode, switches);
  return RunOnce(dialog, [&](const TfrmFilterOptions& closed) {
    StoreFilterDialog(closed, options, switches);
  });
}

}  // namespace brindle

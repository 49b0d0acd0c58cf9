#pragma once
// TfrmSelectByRule (object name "frmSelectByRule"): "Select by Rule...", the rules that choose
// which file of each group is kept, in order, and the reference folders whose files are always
// kept and never checked. Below them one line previews what applying would do ("N files in M
// groups will be checked, X can be freed") or says what is wrong with a rule or folder; Apply
// is enabled only while the preview is good.
//
// The dialog only edits texts: the caller gives the rules (in their text form, see
// search/KeepRules.h) and folders to start from and a preview function, and after Apply reads
// them back and applies them. GUI thread only.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace brindle {

struct TRulePreview {
  bool Good = false;
  QString Text;  // the preview line, or what is wrong
};

class TfrmSelectByRule : public QDialog {
  Q_OBJECT

 public:
  // Called with the rules and the folders as they stand after every change.
  using TPreviewFunction =
      std::function<TRulePreview(const QStringList& rules, const QStringList& folders)>;
  // Returns the chosen folder, "" when the user cancelled.
  using TFolderPicker = std::function<QString()>;

  explicit TfrmSelectByRule(TPreviewFunction preview, QWidget* parent = nullptr);

  void SetRules(const QStringList& rules);
  void SetReferenceFolders(const QStringList& folders);
  [[nodiscard]] QStringList Rules() const;
  [[nodiscard]] QStringList ReferenceFolders() const;
  [[nodiscard]] QString PreviewText() const;
  void SetFolderPicker(TFolderPicker picker) { FFolderPicker = std::move(picker); }

  // The rule the two controls above the list make ("name:" and "in:" take the field's text).
  [[nodiscard]] QString RuleFromControls() const;
  // Adds RuleFromControls() after the selected rule (at the end when none is).
  void AddRule();
  void AddReferenceFolder();

 private:
  void UpdatePreview();
  void MoveSelectedRule(int step);

  TPreviewFunction FPreview;
  TFolderPicker FFolderPicker;
  QListWidget* lstRules = nullptr;
  QComboBox* cmbRule = nullptr;
  QLineEdit* edtRuleArgument = nullptr;
  QListWidget* lstReferenceFolders = nullptr;
  QLabel* lblPreview = nullptr;
  QPushButton* btnApply = nullptr;
};

// The preview line of a plan: "N files in M groups will be checked, X can be freed".
[[nodiscard]] QString RulePreviewLine(std::int64_t files, std::int64_t groups, std::int64_t bytes);

}  // namespace brindle

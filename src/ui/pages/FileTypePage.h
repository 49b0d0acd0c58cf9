#pragma once
// TFileTypePage (tabSelectType): the eight category tiles, each with its on/off button, and
// the Select All / Clear All tiles. A category is on when its button's Tag is 1 and off when
// it is 0; the Tags are the only record of the choice while the window runs, loaded from and
// saved to the categories' enable flags. A category's "edit" link opens the file-type editor
// on the options object the page was given (the window's own, which outlives the page), and
// the editor changes that category's mask list there on OK. GUI thread only.

#include <array>
#include <string>

#include "options/DuplicateRemoveOptions.h"
#include "options/SearchRequest.h"
#include "ui/pages/WizardPage.h"

namespace brindle {

class TMetroToolButton;

class TFileTypePage : public TWizardPage {
  Q_OBJECT

 public:
  explicit TFileTypePage(TDuplicateRemoveOptions& options, QWidget* parent = nullptr);

  // The handler of every on/off button: a sender that is not one of them changes nothing;
  // otherwise Tag 0 turns the category on (Tag 1, "checked" picture), any other Tag off.
  void chkExecutableClick(QObject* sender);
  // Switches every category on or off, each through the button's own handler.
  void CheckAllFileTypes(bool on);
  // Shows the category as the flag says (Tag set to the opposite, then the handler).
  void SetCategory(TEditFiletypeMode mode, bool on);

  // The categories whose button has Tag > 0.
  [[nodiscard]] TFileTypeCategories Categories() const;
  // True when some category is on and some category's list is not empty, the two tested
  // apart: a category switched on with an empty list passes while another list has masks.
  [[nodiscard]] bool IsFileTypeChosen() const;
  // The masks of the chosen categories with a non-empty list, joined by ";".
  [[nodiscard]] std::string GetSearchExtensions() const;

  void LoadOptions(const TDuplicateRemoveOptions& options) override;
  void SaveOptions(TDuplicateRemoveOptions& options) const override;
  // "Please choose a file type!" unless IsFileTypeChosen.
  [[nodiscard]] TPageCheck CheckNext() const override;

 private:
  [[nodiscard]] TMetroToolButton* CategoryButton(TEditFiletypeMode mode) const;

  TDuplicateRemoveOptions& FOptions;
  std::array<TMetroToolButton*, kFileTypeCategoryCount> FButtons{};
};

}  // namespace brindle

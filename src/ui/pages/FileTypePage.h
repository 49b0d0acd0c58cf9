#pragma once
// TFileTypePage (tabSelectType): the eight category tiles, each with its on/off button, and
// the Select All / Clear All tiles. A category is on when its button's Tag is 1 and off when
// it is 0; the Tags are the only record of the choice while the window runs. A category's "edit"
// link asks for its file-type editor (EditFileTypesRequested). GUI thread only.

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
  explicit TFileTypePage(QWidget* parent = nullptr);

  // The handler of every on/off button: a sender that is not one of them changes nothing;
  // otherwise Tag 0 turns the category on (Tag 1, "checked" picture), any other Tag off.
  void chkExecutableClick(QObject* sender);
  // Switches every category on or off, each through the button's own handler.
  void CheckAllFileTypes(bool on);
  // Shows the category as the flag says (Tag set to the opposite, then the handler).
  void SetCategory(TEditFiletypeMode mode, bool on);

  // The categories whose button has Tag > 0.
  [[nodiscard]] TFileTypeCategories Categories() const;
  // True when the chosen categories give at least one mask to search for.
  [[nodiscard]] bool IsFileTypeChosen(const TDuplicateRemoveOptions& options) const;
  // The masks of the chosen categories with a non-empty list, joined by ";".
  [[nodiscard]] std::string GetSearchExtensions(const TDuplicateRemoveOptions& options) const;

  [[nodiscard]] TMetroToolButton* CategoryButton(TEditFiletypeMode mode) const;

 Q_SIGNALS:
  // The "edit" link of the category was clicked.
  void EditFileTypesRequested(brindle::TEditFiletypeMode mode);

 private:
  std::array<TMetroToolButton*, kFileTypeCategoryCount> FButtons{};
};

}  // namespace brindle

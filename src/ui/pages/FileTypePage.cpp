/*
 * Builds the file-type page from a fixed table of eight tiles. Each tile gets a coloured panel, a
 * picture, a title, a description, an on/off button and an "edit" link to the file-type editor.
 * The buttons are kept in FButtons by category mode, and each button's Tag holds that category's
 * state. chkExecutableClick flips a Tag; CheckAllFileTypes and SetCategory first set the Tag to
 * the opposite of the wanted value, so the flip lands on it. Categories, SaveOptions and the
 * checks read the Tags back, and the editor works on the options object the page holds by
 * reference.
 */
#include "ui/pages/FileTypePage.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "ui/FilterEditing.h"
#include "ui/MetroControls.h"
#include "ui/Pictures.h"
#include "ui/Theme.h"

namespace brindle {
namespace {

// One tile's fixed data. Left and Top are the page pixels of the tile's top-left corner, and the
// panel's name is taken from ButtonName.
struct TCategoryTile {
  TEditFiletypeMode Mode;
  const char* Title;
  const char* Description;
  int Left;
  int Top;
  QRgb Colour;
  const char* PictureName;  // object name of the picture
  const char* Picture;      // the resource
  const char* ButtonName;
  const char* LinkName;
};

// Each button is stored by its entry's Mode, not by its place in the table, so each mode must
// appear once to fill its slot in FButtons.
const std::array<TCategoryTile, kFileTypeCategoryCount> kTiles = {{
    {TEditFiletypeMode::sfmExecutable, "Executable", "Executable file\nformats", 66, 129, 0x5D95C8,
     "imgExecutable", "executable", "chkExecutable", "btnExecutable"},
    {TEditFiletypeMode::sfmDocuments, "Documents",
     "Find duplicates among\ntext files and\nmiscellaneous documents", 288, 130, 0x62B047,
     "imgDocument", "documents", "chkDocuments", "btnDocuments"},
    {TEditFiletypeMode::sfmImages, "Images and\nphotos",
     "Find duplicates in your\ncollection of pictures\nand photos", 510, 130, 0xF39B11, "imgImage",
     "image", "chkImages", "btnImages"},
    {TEditFiletypeMode::sfmMusic, "Music", "Remove deadwood from\nyour music library", 66, 249,
     0x396A97, "imgMusic", "music", "chkMusic", "btnMusic"},
    {TEditFiletypeMode::sfmVideo, "Videos", "Search for duplicate videos,\nclips or movies", 288,
     250, 0x17984E, "imgVideo", "video", "chkVideos", "btnVideos"},
    {TEditFiletypeMode::sfmPhone, "Phone", "Mobile phone file formats", 510, 250, 0xC3792A,
     "imgPhone", "phone", "chkPhone", "btnPhone"},
    {TEditFiletypeMode::sfmConsole, "Console", "Game console file formats", 66, 369, 0x225380,
     "imgConsole", "console", "chkConsole", "btnConsole"},
    {TEditFiletypeMode::sfmArchive, "Archive", "Compressed archivefile\nformats", 288, 370,
     0x0E654B, "imgArchive", "archive", "chkArchive", "btnArchive"},
}};

// Tile size and button picture size in pixels. The tiles' left edges, 66, 288 and 510, lie 222
// apart, which leaves a 7-pixel gap between 215-wide tiles.
constexpr int kTileWidth = 215;
constexpr int kTileHeight = 114;
constexpr int kButtonPicture = 36;

}  // namespace

TFileTypePage::TFileTypePage(TDuplicateRemoveOptions& options, QWidget* parent)
    : TWizardPage(QStringLiteral("tabSelectType"), QStringLiteral("Scope of Search"),
                  QStringLiteral("Choose file types for duplicate files search "), parent),
      FOptions(options) {
  for (const auto& tile : kTiles) {
    auto* panel = new QFrame(this);
    // The panel is named after ButtonName without its first three characters, so "chkExecutable"
    // gives "pelExecutable". The ID selector then colours only that panel and not its child
    // labels.
    panel->setObjectName(QStringLiteral("pel%1").arg(QString::fromLatin1(tile.ButtonName + 3)));
    panel->setGeometry(tile.Left, tile.Top, kTileWidth, kTileHeight);
    panel->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; }")
                             .arg(panel->objectName(), QColor(tile.Colour).name()));

    auto* picture = new QLabel(panel);
    picture->setObjectName(QString::fromLatin1(tile.PictureName));
    picture->setGeometry(8, 11, 48, 48);
    picture->setPixmap(LoadPicture(QString::fromLatin1(tile.Picture), 48));

    auto* title = new QLabel(QString::fromLatin1(tile.Title), panel);
    title->setFont(WizardFont(14, true));
    title->setGeometry(66, 11, 104, 36);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* description = new QLabel(QString::fromLatin1(tile.Description), panel);
    description->setFont(WizardFont(11));
    // The description runs from x 66 with a width of 215 - 66 - 2 = 147 pixels.
    description->setGeometry(66, 36, kTileWidth - 66 - 2, 56);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The given line breaks stay; a line that is too long for the tile in the font at hand
    // wraps instead of being cut off.
    description->setWordWrap(true);
    // A two-line title pushes the description down below it.
    if (title->text().contains(QLatin1Char('\n'))) description->move(66, 50);

    auto* button = new TMetroToolButton(panel);
    button->setObjectName(QString::fromLatin1(tile.ButtonName));
    button->setGeometry(172, -3, 44, 49);
    button->SetPicture(QStringLiteral("unchecked"), kButtonPicture);
    // Every button shares one handler and passes itself, so the handler finds the category from
    // the object.
    connect(button, &TMetroToolButton::clicked, this,
            [this, button] { chkExecutableClick(button); });
    FButtons[static_cast<std::size_t>(tile.Mode)] = button;

    auto* link = MakeLink(panel, QString::fromLatin1(tile.LinkName), QStringLiteral("edit"), 8, 93);
    // The editor is the window's dialog, like every other one: it takes the window's look.
    connect(link, &QLabel::linkActivated, this, [this, mode = tile.Mode] {
      // The editor's result is discarded: the tile shows only on or off, and the mask lists stay
      // in FOptions.
      static_cast<void>(EditFileTypes(window(), FOptions, mode));
    });
  }

  auto* selectAll =
      MakeTile(this, QStringLiteral("btnAllFiletype"), QStringLiteral("Select All"), 654, 515);
  auto* clearAll =
      MakeTile(this, QStringLiteral("btnClearFiletype"), QStringLiteral("Clear All"), 765, 515);
  connect(selectAll, &QPushButton::clicked, this, [this] { CheckAllFileTypes(true); });
  connect(clearAll, &QPushButton::clicked, this, [this] { CheckAllFileTypes(false); });
}

// A sender that is not one of FButtons is ignored. For example, Tag 0 becomes Tag 1 with the
// "checked" picture, and Tag 1 becomes Tag 0 with "unchecked".
void TFileTypePage::chkExecutableClick(QObject* sender) {
  auto* button = qobject_cast<TMetroToolButton*>(sender);
  if (button == nullptr) return;
  bool known = false;
  for (auto* own : FButtons) known = known || own == button;
  if (!known) return;
  const bool on = button->Tag() == 0;
  button->SetPicture(on ? QStringLiteral("checked") : QStringLiteral("unchecked"), kButtonPicture);
  button->SetTag(on ? 1 : 0);
}

void TFileTypePage::CheckAllFileTypes(bool on) {
  // Two passes: every Tag is first set to the opposite of the wanted state, then each handler
  // flips it. With on true, each Tag goes to 0 and the handler makes it 1, whatever it was before.
  for (auto* button : FButtons) button->SetTag(on ? 0 : 1);
  for (auto* button : FButtons) chkExecutableClick(button);
}

void TFileTypePage::SetCategory(TEditFiletypeMode mode, bool on) {
  auto* button = CategoryButton(mode);
  // Presets the opposite Tag so that the handler's flip leaves the category as asked.
  button->SetTag(on ? 0 : 1);
  chkExecutableClick(button);
}

TFileTypeCategories TFileTypePage::Categories() const {
  TFileTypeCategories categories;
  for (const auto mode : kAllFileTypeCategories) {
    // Any Tag above 0 counts as on here.
    if (CategoryButton(mode)->Tag() > 0) categories.Include(mode);
  }
  return categories;
}

// "Some list is not empty" and "some category is on" may hold for different categories; Next
// lets that pass, and Search then refuses the empty mask list, so no search looks for nothing.
bool TFileTypePage::IsFileTypeChosen() const {
  return brindle::IsFileTypeChosen(FOptions, Categories());
}

std::string TFileTypePage::GetSearchExtensions() const {
  return brindle::GetSearchExtensions(FOptions, Categories());
}

void TFileTypePage::LoadOptions(const TDuplicateRemoveOptions& options) {
  // Each category goes through SetCategory so that its picture and its Tag agree.
  for (const auto mode : kAllFileTypeCategories) SetCategory(mode, options.EnableType(mode));
}

void TFileTypePage::SaveOptions(TDuplicateRemoveOptions& options) const {
  for (const auto mode : kAllFileTypeCategories) {
    // Only a Tag of exactly 1 is saved as enabled.
    options.EnableType(mode) = CategoryButton(mode)->Tag() == 1;
  }
}

TPageCheck TFileTypePage::CheckNext() const {
  if (IsFileTypeChosen()) return {};
  return {QStringLiteral("Please choose a file type!"), TTaskDialogIcon::tiWarning};
}

TMetroToolButton* TFileTypePage::CategoryButton(TEditFiletypeMode mode) const {
  // The mode must be a category index below kFileTypeCategoryCount; the slot returned is the one
  // the constructor filled for that mode.
  return FButtons[static_cast<std::size_t>(mode)];
}

}  // namespace brindle

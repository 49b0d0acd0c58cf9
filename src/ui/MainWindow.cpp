#include "ui/MainWindow.h"

#include <utility>

namespace brindle {

TfrmMain::TfrmMain(TDriveListSource driveList, std::string optionsPath, QWidget* parent)
    : QWidget(parent), FDriveList(std::move(driveList)), FOptionsPath(std::move(optionsPath)) {
  setObjectName("frmMain");
  setWindowTitle("Brindle Free Duplicate Finder");
  setFixedSize(902, 644);
}

}  // namespace brindle

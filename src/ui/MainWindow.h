#pragma once
// TfrmMain: the wizard's main window (object name "frmMain"). GUI thread only.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace brindle {

// Returns the roots of the volumes the drive page lists.
using TDriveListSource = std::function<std::vector<std::string>()>;

class TfrmMain : public QWidget {
  Q_OBJECT

 public:
  TfrmMain(TDriveListSource driveList, std::string optionsPath, QWidget* parent = nullptr);

 private:
  TDriveListSource FDriveList;
  std::string FOptionsPath;
};

}  // namespace brindle

#include <QApplication>

#include "options/OptionsFile.h"
#include "platform/Mounts.h"
#include "ui/MainWindow.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Brindle Free Duplicate Finder");
  brindle::TfrmMain window(brindle::ListVolumeRoots, brindle::DefaultOptionsPath());
  window.show();
  return QApplication::exec();
}

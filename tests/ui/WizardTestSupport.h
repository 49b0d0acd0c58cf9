#pragma once
// Shared pieces of the wizard tests: a temporary drive and options file, a main window built
// on them whose task dialog is answered by the test, and stand-in search bodies.

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "search/DuplicateFileSearchControl.h"
#include "search/SearchTypes.h"
#include "support/QtTestSupport.h"
#include "ui/MainWindow.h"

namespace brindle::test {

struct TRecordedMessage {
  QString Title;
  QString Text;
  TCommonButtons Buttons;
  TTaskDialogIcon Icon = TTaskDialogIcon::tiBlank;
};

// What a stand-in search saw, and a switch that lets it end.
struct TSearchProbe {
  std::mutex Lock;
  std::vector<TSearchParameters> Requests;  // guarded by Lock
  std::atomic<bool> Release{false};
  std::atomic<bool> SawCancel{false};
  // Times the search looked at its cancellation token and found it clear.
  std::atomic<int> ClearLooks{0};

  [[nodiscard]] std::size_t RequestCount() {
    std::lock_guard guard(Lock);
    return Requests.size();
  }
  [[nodiscard]] TSearchParameters LastRequest() {
    std::lock_guard guard(Lock);
    return Requests.back();
  }
};

// A search body that records its request, then runs until the probe releases it or the search
// is cancelled.
inline TTask::TBody HoldingSearch(std::shared_ptr<TSearchProbe> probe) {
  return [probe](TTask& task) {
    if (auto* param = task.Param(kSearchParamName); param != nullptr) {
      const auto request = std::any_cast<std::shared_ptr<TSearchParameters>>(*param);
      std::lock_guard guard(probe->Lock);
      probe->Requests.push_back(*request);
    }
    while (!probe->Release.load()) {
      if (task.CancellationToken().IsSignalled()) {
        probe->SawCancel.store(true);
        return;
      }
      ++probe->ClearLooks;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
}

// A temporary folder holding "drive/" (the only drive) and the options file path.
class TWizardFixture {
 public:
  TWizardFixture() : FDrive(FFolder.filePath(QStringLiteral("drive"))) { QDir().mkpath(FDrive); }

  [[nodiscard]] std::string Drive() const { return FDrive.toStdString(); }
  [[nodiscard]] std::string OptionsPath() const {
    return FFolder.filePath(QStringLiteral("options.dat")).toStdString();
  }
  [[nodiscard]] QString FolderPath(const QString& name) const { return FFolder.filePath(name); }

  void WriteFile(const QString& relative, const QByteArray& content) const {
    const QString path = QDir(FDrive).filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  // A window listing the given roots (default: the fixture's drive) whose task dialog records
  // every message and answers with `answer`.
  std::unique_ptr<TfrmMain> MakeWindow(TTask::TBody searchBody = {},
                                       std::vector<std::string> roots = {}) {
    if (roots.empty()) roots.push_back(Drive());
    auto window =
        std::make_unique<TfrmMain>([roots] { return roots; }, OptionsPath(), std::move(searchBody));
    window->SetTaskMessageHandler([this](const QString& title, const QString& text,
                                         TCommonButtons buttons, TTaskDialogIcon icon) {
      Messages.push_back({title, text, buttons, icon});
      return Answer;
    });
    return window;
  }

  std::vector<TRecordedMessage> Messages;
  int Answer = kModalResultOk;

 private:
  QTemporaryDir FFolder;
  QString FDrive;
};

inline void Click(const QWidget& window, const char* name) {
  auto* button = Find<QAbstractButton>(window, name);
  QVERIFY2(button != nullptr, name);
  button->click();
}

inline QString ActivePage(const QWidget& window) {
  return Find<QStackedWidget>(window, "nbNavigator")->currentWidget()->objectName();
}

}  // namespace brindle::test

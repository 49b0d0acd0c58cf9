// The duplicate list on a large result: 200,000 files in 100,000 groups of two over 20
// extensions. Filling the model, the first paint of the whole open tree, HasCheckedFiles,
// Select All with a view attached, and the removal of 10,000 rows as a delete does it.
// Then a real delete of 10,000 and of 100,000 checked files, by the action service alone and
// through the window, on a tree written afresh for each run (BRINDLE_BENCH_DIR, default /dev/shm).
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/DateTime.h"
#include "platform/FileOperations.h"
#include "platform/FolderPlace.h"
#include "search/ActionService.h"
#include "search/KeepPlanner.h"
#include "search/KeepRules.h"
#include "ui/DuplicateOperations.h"
#include "ui/models/DuplicateListModel.h"
#include "ui/views/DuplicateListView.h"

namespace brindle {
namespace {

constexpr int kExtensions = 20;
constexpr int kGroupsPerExtension = 5000;
constexpr int kFilesPerGroup = 2;

const TDuplicateFileMaps& LargeResult() {
  static const TDuplicateFileMaps maps = [] {
    TDuplicateFileMaps result;
    for (int e = 0; e < kExtensions; ++e) {
      const std::string extension = "ext" + std::to_string(e);
      auto& groups = result[extension];
      for (int g = 0; g < kGroupsPerExtension; ++g) {
        TDuplicateGroup& group = groups[g + 1];
        group.ContentProven = true;
        for (int f = 0; f < kFilesPerGroup; ++f) {
          auto file = std::make_unique<TFileProperties>();
          file->FilePath = "/home/someone/Pictures/folder" + std::to_string(f) + "/file" +
                           std::to_string(g) + "." + extension;
          file->FileSize = 1000 + g;
          file->FileModifieddatetime = 45000.5 + g;
          group.Files.push_back(std::move(file));
        }
      }
    }
    return result;
  }();
  return maps;
}

void BM_Fill(benchmark::State& state) {
  const TDuplicateFileMaps& maps = LargeResult();
  TDuplicateListModel model;
  for (auto _ : state) {
    model.Fill(maps);
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.counters["files"] = static_cast<double>(kExtensions * kGroupsPerExtension * kFilesPerGroup);
}
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond);

// Filling a model that a shown view shows, up to the end of the first paint.
void BM_FillAndFirstPaint(benchmark::State& state) {
  const TDuplicateFileMaps& maps = LargeResult();
  for (auto _ : state) {
    state.PauseTiming();
    auto model = std::make_unique<TDuplicateListModel>();
    QWidget panel;
    panel.resize(842, 369);
    QTreeView* view = CreateDuplicateListView(&panel, model.get());
    panel.show();
    QApplication::processEvents();
    state.ResumeTiming();
    model->Fill(maps);
    view->viewport()->repaint();
    benchmark::DoNotOptimize(view->indexAt(QPoint(10, 10)));
  }
}
BENCHMARK(BM_FillAndFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HasCheckedFiles(benchmark::State& state) {
  TDuplicateListModel model;
  model.Fill(LargeResult());
  model.CheckAllDuplicateFiles(false);
  for (auto _ : state) benchmark::DoNotOptimize(model.HasCheckedFiles());
}
BENCHMARK(BM_HasCheckedFiles);

void BM_SelectAllWithView(benchmark::State& state) {
  TDuplicateListModel model;
  QWidget panel;
  panel.resize(842, 369);
  QTreeView* view = CreateDuplicateListView(&panel, &model);
  model.Fill(LargeResult());
  panel.show();
  QApplication::processEvents();
  bool checked = true;
  for (auto _ : state) {
    model.CheckAllDuplicateFiles(checked);
    view->viewport()->repaint();
    checked = !checked;
  }
}
BENCHMARK(BM_SelectAllWithView)->Unit(benchmark::kMillisecond);

// 10,000 file rows removed one by one, as the results of a delete arrive, while the view is
// held still (TListViewFreeze), then shown again with the whole tree open. With the view
// attached all along, the same removals took about 155 s on a 2-core machine, and about 2 s
// when only detached (Qt's persistent index table keeps its size): see TListViewFreeze.
void BM_RemoveRowsWithView(benchmark::State& state) {
  const TDuplicateFileMaps& maps = LargeResult();
  for (auto _ : state) {
    state.PauseTiming();
    TDuplicateListModel model;
    QWidget panel;
    panel.resize(842, 369);
    QTreeView* view = CreateDuplicateListView(&panel, &model);
    model.Fill(maps);
    panel.show();
    QApplication::processEvents();
    const auto snapshot = model.CheckedSnapshot();
    state.ResumeTiming();
    {
      TListViewFreeze freeze(view, &model);
      for (std::size_t i = 0; i < 10'000; ++i) {
        (void)model.RemoveFileRow(snapshot[i].Rows[snapshot[i].Targets[0]]);
        if (i % 100 == 0) QApplication::processEvents();
      }
    }
    QApplication::processEvents();
    view->viewport()->repaint();
  }
}
BENCHMARK(BM_RemoveRowsWithView)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Deleting 10,000 or 100,000 checked files ----------------------------------------------

constexpr int kDeleteExtensions = 10;
constexpr int kDeleteFilesPerFolder = 500;
constexpr std::size_t kDeleteFileSize = 4096;

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string DeleteTreeRoot() {
  std::string base = qEnvironmentVariable("BRINDLE_BENCH_DIR").toStdString();
  std::error_code error;
  if (base.empty()) base = std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : "/tmp";
  return base + "/brindle-delete-bench-" + std::to_string(getpid());
}

// The tree of groupCount groups, written afresh: each group is a file under keep/ and its copy
// under copy/ (4 KiB, the group's number at the front), in folders of 500 files, and the
// result as a search proving equal content would have recorded it. Empty on a write failure.
TDuplicateFileMaps WriteDeleteTree(const std::string& root, int groupCount) {
  std::error_code error;
  std::filesystem::remove_all(root, error);
  TDuplicateFileMaps maps;
  std::string content(kDeleteFileSize, 'x');
  for (int g = 0; g < groupCount; ++g) {
    const std::string extension = "ext" + std::to_string(g % kDeleteExtensions);
    const std::int32_t number = g / kDeleteExtensions + 1;
    const std::string stamp = std::to_string(g) + "\n";
    std::copy(stamp.begin(), stamp.end(), content.begin());
    TDuplicateGroup& group = maps[extension][number];
    group.ContentProven = true;
    for (const char* side : {"keep", "copy"}) {
      const std::string folder =
          root + "/" + side + "/folder" + std::to_string(g / kDeleteFilesPerFolder);
      std::filesystem::create_directories(folder, error);
      auto file = std::make_unique<TFileProperties>();
      file->FilePath = folder + "/file" + std::to_string(g) + "." + extension;
      std::ofstream(file->FilePath, std::ios::binary | std::ios::trunc) << content;
      if (!QueryFileIdentity(file->FilePath, file->FileIdentity)) return {};
      file->FileSize = file->FileIdentity.Size;
      file->FileModifieddatetime =
          UnixToDateTime(file->FileIdentity.ModifiedNs / 1'000'000'000,
                         static_cast<std::uint32_t>(file->FileIdentity.ModifiedNs % 1'000'000'000));
      group.Files.push_back(std::move(file));
    }
  }
  ::sync();
  return maps;
}

// (a) The action service alone deletes the copy of every group, in the order of the list.
// Returns the seconds of Run; done is what it deleted.
double DeleteByService(const TDuplicateFileMaps& maps, std::int64_t& done) {
  std::vector<TActionGroup> groups;
  std::vector<std::string> extensions;
  for (const auto& entry : maps) extensions.push_back(entry.first);
  std::sort(extensions.begin(), extensions.end());
  for (const std::string& extension : extensions) {
    const TDuplicateGroupMap& byNumber = maps.at(extension);
    std::vector<std::int32_t> numbers;
    for (const auto& entry : byNumber) numbers.push_back(entry.first);
    std::sort(numbers.begin(), numbers.end());
    for (const std::int32_t number : numbers) {
      groups.push_back(TActionGroup{{extension, number}, &byNumber.at(number), {1}});
    }
  }
  TCancellationToken cancel;
  TActionService service(TActionRequest{}, cancel, {});
  const auto start = TClock::now();
  service.Run(groups);
  const double seconds = SecondsSince(start);
  done = service.Tally().Done;
  return seconds;
}

// (b) The same through the window: the list filled and shown as the page has it, Delete
// clicked and confirmed ("Delete completely"), the event loop run until the operation has
// ended, and the list painted once more.
struct TWindowDelete {
  double Seconds = 0;  // all of it
  double Click = 0;  // the click: snapshot, confirmation, the picture of the list, the task's start
  double Task = 0;   // from the start to OperationEnded: the deletes and the row removals
  double Repaint = 0;  // the list shown again, painted
  std::int64_t Done = 0;
  bool Ended = false;
  int Messages = 0;  // a summary means some file was not deleted
};

TWindowDelete DeleteThroughWindow(const TDuplicateFileMaps& maps) {
  TWindowDelete result;
  TDuplicateListModel model;
  QWidget window;
  window.resize(910, 640);
  auto* panel = new QWidget(&window);
  panel->setGeometry(40, 122, 830, 380);
  QTreeView* view = CreateDuplicateListView(panel, &model);
  model.Fill(maps);
  window.show();
  QApplication::processEvents();
  view->viewport()->repaint();

  TDuplicateOperations operations(model, &window, {});
  operations.SetListView(view);
  operations.SetDeleteQuestionHandler([](const TDeleteQuestion&) {
    return TDeleteAnswer{kModalResultYes, kRadioDeleteCompletely};
  });
  operations.SetMessageHandler(
      [&result](const QString&, const QString&, TCommonButtons, TTaskDialogIcon) {
        ++result.Messages;
        return kModalResultOk;
      });
  QEventLoop loop;
  QObject::connect(&operations, &TDuplicateOperations::OperationEnded, &loop, [&] {
    result.Ended = true;
    loop.quit();
  });
  QTimer::singleShot(std::chrono::minutes(5), &loop, [&loop] { loop.quit(); });

  const auto start = TClock::now();
  operations.btnDupDeleteClick();
  result.Click = SecondsSince(start);
  if (operations.Running()) loop.exec();
  const auto ended = TClock::now();
  QApplication::processEvents();
  view->viewport()->repaint();
  result.Seconds = SecondsSince(start);
  result.Task = std::chrono::duration<double>(ended - start).count() - result.Click;
  result.Repaint = SecondsSince(ended);
  result.Done = operations.LastReport().Tally.Done;
  return result;
}

// Both ways on the same tree, written afresh before each, alternating which goes first. The
// iteration time is that of the window; the counters hold the medians over the pairs (ms) and
// the median of the pairs' ratios window / service.
void BM_DeleteCheckedFiles(benchmark::State& state) {
  const std::string root = DeleteTreeRoot();
  const auto groupCount = static_cast<int>(state.range(0));
  std::vector<double> service;
  std::vector<double> window;
  std::vector<double> ratios;
  std::vector<double> click;
  std::vector<double> task;
  std::vector<double> repaint;
  for (auto _ : state) {
    double pair[2] = {0, 0};
    const bool serviceFirst = service.size() % 2 == 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool byService = (turn == 0) == serviceFirst;
      const TDuplicateFileMaps maps = WriteDeleteTree(root, groupCount);
      if (maps.empty()) {
        state.SkipWithError("cannot write the tree");
        return;
      }
      if (byService) {
        std::int64_t done = 0;
        pair[0] = DeleteByService(maps, done);
        if (done != groupCount) state.SkipWithError("the service did not delete every copy");
      } else {
        const TWindowDelete run = DeleteThroughWindow(maps);
        if (!run.Ended || run.Done != groupCount || run.Messages != 0) {
          state.SkipWithError("the window did not delete every copy");
        }
        pair[1] = run.Seconds;
        click.push_back(run.Click);
        task.push_back(run.Task);
        repaint.push_back(run.Repaint);
      }
    }
    service.push_back(pair[0]);
    window.push_back(pair[1]);
    ratios.push_back(pair[1] / pair[0]);
    state.SetIterationTime(pair[1]);
  }
  std::error_code error;
  std::filesystem::remove_all(root, error);
  state.counters["service_ms"] = Median(service) * 1000;
  state.counters["window_ms"] = Median(window) * 1000;
  state.counters["ratio"] = Median(ratios);
  state.counters["ratio_max"] =
      ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end());
  state.counters["click_ms"] = Median(click) * 1000;
  state.counters["task_ms"] = Median(task) * 1000;
  state.counters["repaint_ms"] = Median(repaint) * 1000;
}
BENCHMARK(BM_DeleteCheckedFiles)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);
BENCHMARK(BM_DeleteCheckedFiles)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// ---- At scale: 1,000,000 files in 300,000 groups, paths of about 60 bytes ------------------

constexpr int kScaleGroups = 300'000;
constexpr int kScaleFiles = 1'000'000;

const TDuplicateFileMaps& MillionResult() {
  static const TDuplicateFileMaps maps = [] {
    TDuplicateFileMaps result;
    int file = 0;
    for (int g = 0; g < kScaleGroups; ++g) {
      // 100,000 groups of four, 200,000 of three: a million files.
      const int count = g < 100'000 ? 4 : 3;
      TDuplicateGroup& group = result["ext" + std::to_string(g % 20)][g + 1];
      group.ContentProven = true;
      for (int f = 0; f < count; ++f, ++file) {
        auto properties = std::make_unique<TFileProperties>();
        char path[96];
        std::snprintf(path, sizeof path,
                      "/home/someone/Documents/archive%02d/folder%04d/f%07d.ext%d", f, file % 9973,
                      file, g % 20);
        properties->FilePath = path;
        properties->FileSize = 1000 + (g * 7919) % 100'000;
        properties->FileModifieddatetime = 45000.5 + (file % 1000);
        group.Files.push_back(std::move(properties));
      }
    }
    return result;
  }();
  return maps;
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

struct TScaleList {
  TDuplicateListModel Model;
  QWidget Panel;
  QTreeView* View = nullptr;
  TScaleList() {
    Panel.resize(842, 369);
    View = CreateDuplicateListView(&Panel, &Model);
    Panel.show();
    QApplication::processEvents();
  }
};

// Filled and first painted; the counter bytes_per_file is the resident memory the list added
// (the result was already in memory before).
void BM_ScaleFillAndFirstPaint(benchmark::State& state) {
  (void)MillionResult();
  for (auto _ : state) {
    state.PauseTiming();
    auto list = std::make_unique<TScaleList>();
    const long before = ResidentKiB();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    list->Model.Fill(MillionResult());
    const auto filled = std::chrono::steady_clock::now();
    list->View->viewport()->repaint();
    state.PauseTiming();
    state.counters["fill_ms"] = std::chrono::duration<double, std::milli>(filled - start).count();
    state.counters["bytes_per_file"] =
        static_cast<double>(ResidentKiB() - before) * 1024.0 / kScaleFiles;
    list.reset();
    state.ResumeTiming();
  }
}
void BM_ScaleFillAlone(benchmark::State& state) {
  (void)MillionResult();
  for (auto _ : state) {
    state.PauseTiming();
    auto model = std::make_unique<TDuplicateListModel>();
    state.ResumeTiming();
    model->Fill(MillionResult());
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ScaleFillAlone)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK(BM_ScaleFillAndFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(2);

// A sort by size, by path, then back to the search's order, each with its repaint.
void BM_ScaleSort(benchmark::State& state) {
  TScaleList list;
  list.Model.Fill(MillionResult());
  const int column = static_cast<int>(state.range(0));
  for (auto _ : state) {
    list.Model.sort(column, Qt::DescendingOrder);
    list.View->viewport()->repaint();
    state.PauseTiming();
    list.Model.sort(-1);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ScaleSort)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// One keystroke more in the filter field: the list narrows and repaints.
void BM_ScaleFilterKeystroke(benchmark::State& state) {
  TScaleList list;
  list.Model.Fill(MillionResult());
  for (auto _ : state) {
    list.Model.SetFilterText(QStringLiteral("folder12"));
    list.View->viewport()->repaint();
    state.PauseTiming();
    list.Model.SetFilterText(QStringLiteral("folder1"));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ScaleFilterKeystroke)->Unit(benchmark::kMillisecond)->Iterations(3);

// PageDown and a synchronous repaint, 200 pages: the median per page is the counter.
void BM_ScaleScroll(benchmark::State& state) {
  TScaleList list;
  list.Model.Fill(MillionResult());
  list.View->setFocus();
  list.View->setCurrentIndex(list.Model.index(0, 0));
  for (auto _ : state) {
    std::vector<double> pages;
    for (int page = 0; page < 200; ++page) {
      const auto start = std::chrono::steady_clock::now();
      QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
      QApplication::sendEvent(list.View, &down);
      list.View->viewport()->repaint();
      pages.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
    std::nth_element(pages.begin(), pages.begin() + 100, pages.end());
    state.counters["median_ms_per_page"] = pages[100];
  }
}
BENCHMARK(BM_ScaleScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

// "Select by Rule...": the chain in:DIR, newest (then oldest, so that every pass changes
// checks), shortest-path with two reference folders, planned over every group, the rows
// re-checked and the list repainted. The result's folders do not exist here, so each is
// looked up once and found inside nothing; the planner's resolver is shared between passes as
// the page shares it for one result.
void BM_ScaleApplyRule(benchmark::State& state) {
  TScaleList list;
  list.Model.Fill(MillionResult());
  auto places = std::make_shared<TFolderPlaces>();
  const std::vector<std::string> references = {"/tmp", "/var"};
  bool newest = true;
  for (auto _ : state) {
    TKeepRuleChain chain;
    std::string error;
    if (!ParseKeepRuleChain({"in:/home", newest ? "newest" : "oldest", "shortest-path"}, chain,
                            error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const auto planner = TKeepPlanner::Create(chain, references, places, error);
    if (planner == nullptr) {
      state.SkipWithError(error.c_str());
      return;
    }
    list.Model.ApplyKeepPlan(*planner);
    list.View->viewport()->repaint();
    newest = !newest;
  }
}
BENCHMARK(BM_ScaleApplyRule)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace brindle

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

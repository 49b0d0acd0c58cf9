// The duplicate list on a large result: 200,000 files in 100,000 groups of two over 20
// extensions. Filling the model, the first paint of the whole open tree, HasCheckedFiles,
// Select All with a view attached, and the removal of 10,000 rows as a delete does it.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeView>
#include <QWidget>
#include <memory>
#include <string>

#include "ui/models/DuplicateListModel.h"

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

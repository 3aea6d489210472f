// The keyed list model at the size of the largest change list: applying a
// rebuilt vector of 100,000 rows that is unchanged, has 1% of its values
// changed, has ten rows inserted and ten removed, or is shuffled; compared
// on the main thread, or made ready with its plan as a worker thread would. A selection model holds
// one selected row, as in a window, so that its persistent indexes are carried along.

#include <benchmark/benchmark.h>

#include <QItemSelectionModel>
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "views/kit/keyed_list_model.h"

namespace {

namespace kit = larkspire::views::kit;

struct Row {
  std::string path;
  char status = 'M';
  bool staged = false;
  bool operator==(const Row&) const = default;
};

constexpr int kRows = 100'000;

std::vector<Row> baseRows() {
  std::vector<Row> out;
  out.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    out.push_back({"src/module" + std::to_string(i % 37) + "/part" + std::to_string(i % 11) +
                       "/file" + std::to_string(i) + ".cpp",
                   i % 7 == 0 ? '?' : 'M', i % 2 == 0});
  }
  return out;
}

// The rows with every hundredth one staged the other way.
std::vector<Row> onePercentChanged(std::vector<Row> rows) {
  for (size_t i = 0; i < rows.size(); i += 100) rows[i].staged = !rows[i].staged;
  return rows;
}

// Ten new rows at the top and ten gone from the middle: a typical reload.
std::vector<Row> edited(const std::vector<Row>& rows) {
  std::vector<Row> out;
  out.reserve(rows.size());
  for (int i = 0; i < 10; ++i) out.push_back({"new/file" + std::to_string(i), '?', false});
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i < 40'000 || i >= 40'010) out.push_back(rows[i]);
  }
  return out;
}

std::vector<Row> shuffled(std::vector<Row> rows) {
  std::mt19937_64 rng(7);
  std::shuffle(rows.begin(), rows.end(), rng);
  return rows;
}

uint64_t keyOf(const Row& r) {
  return larkspire::views::keyHash(r.path);
}
uint64_t valueOf(const Row& r) {
  const char tail[2] = {r.status, r.staged ? '1' : '0'};
  return larkspire::views::KeyHasher().add(r.path).add(std::string_view(tail, 2)).done();
}

// Applies a and b in turn, each a fresh copy made outside the clock. planned:
// the copy comes ready as from a worker thread, with its hashes and the plan
// from the rows shown (made outside the clock too), and the replaced rows
// are freed off the main thread. A planned update costs the main thread so
// little beside its untimed preparation that those run a fixed number of
// iterations.
void applyAlternately(benchmark::State& state, const std::vector<Row>& a, const std::vector<Row>& b,
                      bool planned = false) {
  kit::KeyedListModel<Row> model(
      [](const Row& r) { return r.path; }, [](const Row& r) { return r.path; }, nullptr,
      planned ? kit::KeyedListModel<Row>::KeyHashFn(keyOf) : kit::KeyedListModel<Row>::KeyHashFn());
  if (planned) model.setFreesRowsOffThread(larkspire::views::kFreeOffMainFrom);
  uint64_t revision = 0;
  model.setRows(a, ++revision);
  QItemSelectionModel selection(&model);
  selection.setCurrentIndex(model.index(kRows / 2), QItemSelectionModel::ClearAndSelect);
  bool useB = true;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Row> next = useB ? b : a;
    larkspire::views::KeyedUpdate<Row> update;
    if (planned) {
      update =
          larkspire::views::prepareKeyedUpdate(std::move(next), keyOf, valueOf, model.digest());
    }
    state.ResumeTiming();
    if (planned) {
      model.setRows(std::move(update), ++revision);
    } else {
      model.setRows(std::move(next), ++revision);
    }
    state.PauseTiming();
    if (model.rowCount() != kRows || !selection.currentIndex().isValid()) {
      state.SkipWithError("the rows or the current index were lost");
    }
    useB = !useB;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_KeyedListUnchanged(benchmark::State& state) {
  const auto rows = baseRows();
  applyAlternately(state, rows, rows);
}
BENCHMARK(BM_KeyedListUnchanged)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_KeyedListOnePercentChanged(benchmark::State& state) {
  const auto rows = baseRows();
  applyAlternately(state, rows, onePercentChanged(rows));
}
BENCHMARK(BM_KeyedListOnePercentChanged)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_KeyedListEdited(benchmark::State& state) {
  const auto rows = baseRows();
  applyAlternately(state, rows, edited(rows));
}
BENCHMARK(BM_KeyedListEdited)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_KeyedListShuffled(benchmark::State& state) {
  const auto rows = baseRows();
  applyAlternately(state, rows, shuffled(rows));
}
BENCHMARK(BM_KeyedListShuffled)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_KeyedListPlannedOnePercentChanged(benchmark::State& state) {
  const auto rows = baseRows();
  applyAlternately(state, rows, onePercentChanged(rows), true);
}
BENCHMARK(BM_KeyedListPlannedOnePercentChanged)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_KeyedListPlannedEdited(benchmark::State& state) {
  const auto rows = baseRows();
  applyAlternately(state, rows, edited(rows), true);
}
BENCHMARK(BM_KeyedListPlannedEdited)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_KeyedListPlannedShuffled(benchmark::State& state) {
  const auto rows = baseRows();
  applyAlternately(state, rows, shuffled(rows), true);
}
BENCHMARK(BM_KeyedListPlannedShuffled)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();

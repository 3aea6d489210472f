// The design system: a switch of a whole window from the light to the dark
// appearance (palette, app-wide style sheet, polish, layout and paint), for
// a main window showing a page of styled widgets and for the kit's gallery;
// the style sheet's text alone; drawing an icon.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"
#include "views/kit/brand.h"
#include "views/kit/gallery.h"
#include "views/kit/icons.h"
#include "views/kit/kit.h"
#include "views/kit/theme.h"
#include "views/window/window_view.h"

namespace {

namespace views = larkspire::views;

// Times changes of appearance on two widget trees, Window and GalleryWindow, then the theme calls
// and icon drawing by themselves. Both windows are built inside the benchmark functions and end
// their constructors settled in the light theme; each iteration then times settle to dark and goes
// back to light with the clock paused. settle applies the theme, drains the event queue and
// repaints at once, so layout and painting fall inside the measurement. All of this needs the
// QApplication that main creates before it runs the benchmarks.
QWidget* withKind(QWidget* w, const char* kind) {
  w->setProperty("kind", kind);
  return w;
}

// Every styled kind a few times over, as a page of a window: buttons, cards,
// a search field, list rows, labels, scroll bars, a toast and a modal panel.
QWidget* samplePage() {
  auto* scroll = new QScrollArea;
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  // The icons are made in the light palette's colour, which fits the light theme that Window
  // settles in first.
  const QColor ink = views::designPalette(false).TextMuted;
  for (int card = 0; card < 6; ++card) {
    auto* frame = withKind(new QFrame, "card");
    auto* body = new QVBoxLayout(frame);
    auto* title = new QLabel;
    views::styleDisplayTitle(*title, "Repository settings", 19, ink);
    body->addWidget(title);
    auto* row = new QHBoxLayout;
    // Each button shows its own kind as its text. The kind "tool" appears twice in the row, here
    // on a QPushButton and below on a QToolButton.
    for (const char* kind : {"primary", "danger", "action", "secondary", "link", "ghost",
                             "queueAction", "tool", "iconAction"}) {
      auto* button = new QPushButton(kind);
      button->setIcon(views::iconOf(views::Icon::Check, ink, 14));
      row->addWidget(withKind(button, kind));
    }
    auto* tool = new QToolButton;
    tool->setIcon(views::iconOf(views::Icon::Gear, ink, 14));
    row->addWidget(withKind(tool, "tool"));
    // The buttons have no parent until this call: joining row to the card's layout makes them
    // children of frame, which then owns them.
    body->addLayout(row);
    auto* search = withKind(new QFrame, "searchField");
    auto* searchRow = new QHBoxLayout(search);
    auto* icon = new QLabel;
    icon->setPixmap(views::iconPixmap(views::Icon::Search, ink, 14));
    searchRow->addWidget(icon);
    searchRow->addWidget(new QLineEdit("filter"));
    body->addWidget(search);
    body->addWidget(withKind(new QFrame, "divider"));
    for (int i = 0; i < 8; ++i) {
      // Even i gives filesItemRow and odd i queueItemRow, four of each per card.
      auto* item = withKind(new QFrame, i % 2 ? "queueItemRow" : "filesItemRow");
      // Only row 3, a queueItemRow, is selected; the others carry an explicit false.
      item->setProperty("selected", i == 3);
      auto* line = new QHBoxLayout(item);
      line->addWidget(withKind(new QLabel("src/views/ui/theme.cpp"), "soft"));
      // Rows 0, 3 and 6 get "danger", the other five "success".
      line->addWidget(withKind(new QLabel("+12 −3"), i % 3 ? "success" : "danger"));
      line->addWidget(withKind(new QLabel("2 min ago"), "faint"));
      body->addWidget(item);
    }
    body->addWidget(withKind(new QLabel("Fetch interval"), "fieldLabel"));
    body->addWidget(new QLineEdit("15"));
    column->addWidget(frame);
  }
  auto* toast = withKind(new QFrame, "toast");
  auto* toastRow = new QHBoxLayout(toast);
  toastRow->addWidget(new QLabel("Copied"));
  toastRow->addWidget(withKind(new QPushButton("Undo"), "toastAction"));
  toastRow->addWidget(withKind(new QPushButton("×"), "toastClose"));
  column->addWidget(toast);
  auto* modal = withKind(new QFrame, "modalPanel");
  auto* modalColumn = new QVBoxLayout(modal);
  modalColumn->addWidget(withKind(new QFrame, "modalHeader"));
  modalColumn->addWidget(withKind(new QFrame, "emptyState"));
  column->addWidget(modal);
  // The scroll area takes over page and everything below it. The scroll area itself has no parent
  // yet, so the caller must give it one.
  scroll->setWidget(page);
  scroll->setWidgetResizable(true);
  return scroll;
}

// The order of the members matters: app holds on to host and view is built from app, so they are
// created in this order and destroyed in reverse.
struct Window {
  views::FakeHost host;
  std::unique_ptr<views::App> app = views::New(&host, "bench", false, true, {});
  std::unique_ptr<views::WindowView> view;

  Window() {
    // Set before the view is built, so that the settings agree with the light theme applied at the
    // end of the constructor.
    views::FrameworkFixture::settings(*app).Theme = "light";
    view = std::make_unique<views::WindowView>(*app);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(1300, 900);
    view->show();
    view->sync();
    QWidget* page = samplePage();
    view->pages().addWidget(page);
    // A stacked widget shows only its current page; without this the sample page would stay hidden
    // and its painting would not be measured.
    view->pages().setCurrentWidget(page);
    settle("light");
  }

  // The order counts: the theme change posts layout work, processEvents carries it out, and
  // repaint paints immediately where update would only schedule it.
  void settle(const char* theme) {
    views::applyTheme(*view, theme, "comfortable");
    QApplication::processEvents();
    view->repaint();
  }
};

void BM_ThemeSwitchLightToDark(benchmark::State& state) {
  Window window;
  // Counts descendants at every depth, without the view itself, so that a time can be read against
  // the size of the tree.
  state.counters["widgets"] = double(window.view->findChildren<QWidget*>().size());
  for (auto _ : state) {
    window.settle("dark");
    // The way back to light is not timed, but it has to happen: a second switch to dark in a row
    // would have nothing to change.
    state.PauseTiming();
    window.settle("light");
    state.ResumeTiming();
  }
}

// The kit's gallery, every component in its states, as a window of its own.
struct GalleryWindow {
  views::kit::Gallery gallery{false};

  GalleryWindow() {
    gallery.setAttribute(Qt::WA_DontShowOnScreen);
    gallery.show();
    // Takes the larger value in each direction: a hint of 1000 by 2400 would give 1300 by 2400.
    gallery.resize(gallery.sizeHint().expandedTo(QSize(1300, 900)));
    settle(false);
  }

  void settle(bool dark) {
    views::applyTheme(gallery, dark ? "dark" : "light", "comfortable");
    QApplication::processEvents();
    gallery.repaint();
  }
};

void BM_GallerySwitchLightToDark(benchmark::State& state) {
  GalleryWindow window;
  state.counters["widgets"] = double(window.gallery.findChildren<QWidget*>().size());
  for (auto _ : state) {
    window.settle(true);
    state.PauseTiming();
    window.settle(false);
    state.ResumeTiming();
  }
}

// What every frame pays: the theme asked for again, nothing to change.
void BM_ApplyThemeUnchanged(benchmark::State& state) {
  Window window;
  for (auto _ : state) views::applyTheme(*window.view, "light", "comfortable");
}

void BM_StyleSheetText(benchmark::State& state) {
  // Looked up once outside the loop, so only the building of the text is timed.
  const views::DesignPalette& dark = views::designPalette(true);
  for (auto _ : state) benchmark::DoNotOptimize(views::styleSheetOf(dark, "comfortable"));
}

// A colour never asked for before, so every icon is drawn afresh.
void BM_IconDrawn(benchmark::State& state) {
  // The colours run #010000, #010001, #010002 and so on. A counter that began again with each
  // repetition would ask for colours already drawn.
  static int n = 0;  // across repetitions too
  for (auto _ : state) {
    const QColor colour = QColor::fromRgb(QRgb(0x10000 + n++));
    benchmark::DoNotOptimize(views::iconPixmap(views::Icon::Gear, colour, 16, 2.0));
  }
}

void BM_IconCached(benchmark::State& state) {
  const QColor colour("#504e49");
  // Draws the icon once before timing, with the same four arguments as in the loop, so that the
  // loop sees only repeated requests.
  views::iconPixmap(views::Icon::Gear, colour, 16, 2.0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(views::iconPixmap(views::Icon::Gear, colour, 16, 2.0));
  }
}

BENCHMARK(BM_ThemeSwitchLightToDark)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GallerySwitchLightToDark)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyThemeUnchanged)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_StyleSheetText)->Unit(benchmark::kMicrosecond);
// The fixed count limits each repetition to 2000 new colours, instead of letting the library raise
// the number of iterations until the time suffices.
BENCHMARK(BM_IconDrawn)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_IconCached)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  // Replaces any platform set in the environment, and must come before QApplication, which loads
  // its platform plugin on construction.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  views::prepareApplication();
  QApplication qapp(argc, argv);
  views::setApplicationFont();
  benchmark::Initialize(&argc, argv);
  // QApplication has already taken Qt's own options out of argv and Initialize the benchmark
  // flags, so whatever is left is an error.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

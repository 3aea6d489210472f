/*
 * Pairs each key text with an action that runs on the App it is handed. The table is built once,
 * on the first call, and later calls return a reference to the same vector. No action captures a
 * window, so one table serves any number of App objects.
 */
#include "views/shortcuts.h"

#include "views/app.h"
#include "views/framework/routes.h"

namespace larkspire::views {

const std::vector<WindowShortcut>& windowShortcuts() {
  static const std::vector<WindowShortcut> table = [] {
    std::vector<WindowShortcut> t = {
        {"Ctrl+K", [](App& a) { a.openPalette(); }},
        {"Ctrl+P", [](App& a) { a.commands.run(Command::QuickOpen); }},
        {"Ctrl+O", [](App& a) { a.openRepoDialog(); }},
        {"Ctrl+Shift+G",
         [](App& a) {
           a.router.Push("/workbench");
           a.refresh();
         }},
        {"Ctrl+Shift+P", [](App& a) { a.runOnShownRepo(Command::Push); }},
        {"Ctrl+Shift+F",
         [](App& a) {
           a.router.Push("/workbench");
           a.showWorkbenchTab(0);
         }},
        {"Ctrl+,", [](App& a) { a.Preferences(); }},
    };
    for (int tab = 0; tab < 5; ++tab) {
      // The action outlives the loop, so it captures tab by value. Keys count from one and tabs
      // from zero: tab 0 gets Ctrl+1 and tab 4 gets Ctrl+5.
      t.push_back({"Ctrl+" + std::to_string(tab + 1), [tab](App& a) { a.showWorkbenchTab(tab); }});
    }
    // The commit of the workbench: the main Enter key and the keypad's.
    for (const char* keys : {"Ctrl+Return", "Ctrl+Enter"}) {
      t.push_back({keys, [](App& a) {
                     if (pageOf(a.router.Path()) == Page::Workbench) a.commit();
                   }});
    }
    t.push_back({"Ctrl+Tab", [](App& a) { a.cycleRepoTab(1); }});
    t.push_back({"Ctrl+Shift+Tab", [](App& a) { a.cycleRepoTab(-1); }});
    return t;
  }();
  return table;
}

}  // namespace larkspire::views

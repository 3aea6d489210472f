/*
 * Ties the lifetime of one heap-allocated Parts to the widget: the constructor creates it, the
 * destructor deletes it.
 */
#include "views/ui/window_view.h"

#include "views/app.h"

namespace larkspire::views {

struct WindowView::Parts {};

WindowView::WindowView(App& app, QWidget* parent) : QWidget(parent), app_(app), parts_(new Parts) {}

WindowView::~WindowView() { delete parts_; }

void WindowView::sync() {}

void WindowView::requestSync() {}

}  // namespace larkspire::views

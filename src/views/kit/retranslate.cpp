/*
 * Runs a text setter at once and again on a language change, through an event filter that is a
 * child of the widget and so goes when the widget does.
 */
#include "views/kit/retranslate.h"

#include <QCoreApplication>
#include <QEvent>

namespace larkspire::views::kit {
namespace {

class Retranslator : public QObject {
 public:
  Retranslator(QWidget& w, std::function<void()> apply) : QObject(&w), apply_(std::move(apply)) {
    w.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::LanguageChange) apply_();
    // The event is not consumed, so the widget and its other filters still handle it.
    return false;
  }

 private:
  std::function<void()> apply_;
};

}  // namespace

void retranslate(QWidget& w, std::function<void()> apply) {
  // This call must come before the move, which hands the function over to the filter.
  apply();
  new Retranslator(w, std::move(apply));
}

void retranslate(QWidget& w, CatalogueText text, std::function<void(const QString&)> set) {
  retranslate(w, [text, set = std::move(set)] { set(QString::fromStdString(text())); });
}

void announceLanguageChange(QWidget& root) {
  QEvent e(QEvent::LanguageChange);
  QCoreApplication::sendEvent(&root, &e);
}

}  // namespace larkspire::views::kit

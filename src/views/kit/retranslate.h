#pragma once

// Catalogue texts a widget sets once, when it is built, set again after each
// language switch. The window sends a LanguageChange event down its tree
// when the shown language changes (as Qt does when a translator is
// installed); retranslate runs the setter now and on every such event.

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

namespace larkspire::views::kit {

// Runs apply now and whenever w receives a LanguageChange event.
void retranslate(QWidget& w, std::function<void()> apply);

// A catalogue accessor, such as locales::WorkbenchRefresh.
using CatalogueText = std::string (*)();

// Hands set the text of the accessor now and after every language switch.
void retranslate(QWidget& w, CatalogueText text, std::function<void(const QString&)> set);

// Sends a LanguageChange event to root, which passes it to all its
// descendants.
void announceLanguageChange(QWidget& root);

}  // namespace larkspire::views::kit

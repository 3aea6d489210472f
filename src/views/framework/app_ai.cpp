#include "views/app.h"

namespace larkspire::views {

void App::applyAISettings(const config::AISettings& /*ai*/) {}  // the AI settings form fills it in

void App::generateAISuggestion() {}  // the AI rail fills it in
void App::aiExplainConfirmed() {}    // the AI rail fills it in
void App::toggleAIRail() {}          // the AI rail fills it in
void App::deleteAIProfile() {}       // the AI settings form fills it in

// The AI rail fills it in with the left-out and cut parts of the scope.
std::string aiScopeNote(const model::AIScope& /*scope*/) { return {}; }

}  // namespace larkspire::views

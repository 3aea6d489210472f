#include "views/app.h"

namespace larkspire::views {

void FrameworkPart::applyAISettings(const config::AISettings& /*ai*/) {}  // the AI settings form fills it in

void FrameworkPart::generateAISuggestion() {}  // the AI rail fills it in
void FrameworkPart::aiExplainConfirmed() {}    // the AI rail fills it in
void FrameworkPart::toggleAIRail() {}          // the AI rail fills it in
void FrameworkPart::deleteAIProfile() {}       // the AI settings form fills it in

// The AI rail fills it in with the left-out and cut parts of the scope.
std::string aiScopeNote(const model::AIScope& /*scope*/) { return {}; }

}  // namespace larkspire::views

/*
 * Saves a settings change through the settings service and, on success, renews the part's own copy
 * before anyone is told; a failed save leaves that copy alone and raises a toast.
 */
#include "locales/catalog_gen.h"
#include "views/framework/framework_part.h"
#include "views/framework/window_events.h"

namespace larkspire::views {

void FrameworkPart::updateSettings(const std::function<base::Err(config::Settings&)>& change,
                                   const std::function<void(const config::Settings&)>& after) {
  if (!services_.Settings) return;
  config::Updated saved = services_.Settings->Update(change);
  if (saved.Err) {
    reportError(saved.Err);
    toast_.Message = locales::ToastSettingsFailed();
  } else {
    settings_ = saved.Settings;
    // Published after settings_ is assigned, so a subscriber reading it finds the saved values.
    events.publish(framework::SettingsSaved{});
    if (after) after(saved.Settings);
  }
  refresh();
}

}  // namespace larkspire::views

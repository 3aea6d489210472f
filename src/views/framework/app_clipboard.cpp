/*
 * Copies text or images through the host, confirming each copy with a toast, and keeps drawn
 * project avatars for reuse.
 */
#include "locales/catalog_gen.h"
#include "views/framework/framework_part.h"

namespace larkspire::views {

void FrameworkPart::copyToClipboard(std::string_view text) {
  if (!host_) return;
  host_->Copy(text);
  toast_.Message = locales::WorkbenchCopied();
  refresh();
}

void FrameworkPart::copyImageToClipboard(std::string_view png) {
  if (!host_ || png.empty()) return;
  host_->CopyImage(png);
  toast_.Message = locales::WorkbenchCopied();
  refresh();
}

// The reference points into a bounded cache, so a caller that needs the item past later lookups
// takes a copy.
const AvatarItem& FrameworkPart::projectAvatarSprite(std::string_view name) {
  if (!avatars) avatars = std::make_unique<AvatarCache>();
  if (const AvatarItem* hit = avatars->get(name)) return *hit;
  return avatars->put(drawAvatar(name));
}

}  // namespace larkspire::views

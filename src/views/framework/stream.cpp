/*
 * Hands the Stream template its part's host through an ordinary function.
 */
#include "views/framework/stream.h"

#include "views/framework/framework_part.h"

namespace larkspire::views::stream_detail {

Host* host(FrameworkPart& fw) {
  return fw.host();
}

}  // namespace larkspire::views::stream_detail

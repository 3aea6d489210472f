#pragma once

// What the AI rail tells the screens beside it (views/framework/events.h).

namespace larkspire::views::ai {

// The rail opened: the queue drawer closes in every layout, since the two
// are never open together.
struct RailOpened {};

}  // namespace larkspire::views::ai

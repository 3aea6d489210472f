#pragma once

// What the other parts of a window ask of the projects rail.

namespace larkspire::views::projects {

// A stale check of the repository catalogue, as the rail makes.
struct Scan {};
// A folder the user picks is added to the catalogue and its first
// repository opened.
struct AddFolder {};
// A collapsed projects rail expands, and stays so.
struct ExpandRail {};

}  // namespace larkspire::views::projects

#pragma once

// What the AI conflict proposals tell the conflict views
// (views/framework/events.h).

namespace larkspire::views::conflictai {

// A proposal was written into the file a conflict view has open, the write
// waiting in the session (conflictViewWrite): the view that has it open (the
// three-way editor, else the block resolver) takes the new blocks.
struct ProposalWritten {
  bool threeWay = false;
};

}  // namespace larkspire::views::conflictai

#pragma once

// Tags, tag actions and tag signatures.

#include <string>

#include "base/time.h"

namespace larkspire::model {

// One tag.
struct Tag {
  std::string Name;     // short name
  std::string Target;   // commit it points at (peeled for an annotated tag)
  std::string Object;   // its own object: the tag object when annotated, else the commit
  std::string Message;  // subject of the tag message
  std::string Tagger;   // annotated tags only
  bool Annotated = false;
  base::Time Time;  // creation time
};

// Create or delete a tag. Delete deletes Name; otherwise the tag is made at
// Target, annotated with Message when Annotated, signed when Sign (a signed
// tag needs a message).
struct TagRequest {
  std::string RepoID;
  std::string Name;  // required
  std::string Target;
  std::string Message;
  bool Annotated = false;
  bool Sign = false;
  bool Delete = false;
};

// The verified signature of a tag.
struct TagVerification {
  bool Signed = false;  // the tag carries a signature block
  bool Good = false;    // the signature verified good
  std::string Status;   // "G" good, "B" bad, "E" cannot be verified, "N" unsigned
  std::string Output;   // the verification output
};

}  // namespace larkspire::model

/*
 * Decides whether a review receipt still matches the branch, and converts receipts to and from
 * JSON. The writer and the reader must keep the same member names, since a name changed on one
 * side alone would no longer be found by the other.
 */
#include "model/branch_review.h"

#include "model/json_codec.h"

namespace larkspire::model {

bool BranchReviewFingerprint::Stale(const BranchReviewReceipt& receipt) const {
  // An empty digest proves nothing, even against an equally empty receipt.
  const bool sameContent = !Digest.empty() && Digest == receipt.Digest;
  // With equal digests, a BaseOID of "b1" against a receipt's "b0" is still stale.
  return !(sameContent && BaseOID == receipt.BaseOID && HeadOID == receipt.HeadOID);
}

void to_json(Json& j, const BranchReviewReceipt& v) {
  j = Json::object();
  codec::Put(j, "Base", v.Base);
  codec::Put(j, "BaseOID", v.BaseOID);
  codec::Put(j, "Head", v.Head);
  codec::Put(j, "HeadOID", v.HeadOID);
  codec::Put(j, "Digest", v.Digest);
  codec::Put(j, "Agent", v.Agent);
  codec::Put(j, "Model", v.Model);
  codec::Put(j, "Files", v.Files);
  codec::Put(j, "Bytes", v.Bytes);
  codec::Put(j, "CreatedAt", v.CreatedAt);
}

void Read(codec::Reader& r, BranchReviewReceipt& v) {
  r.Get("Base", v.Base);
  r.Get("BaseOID", v.BaseOID);
  r.Get("Head", v.Head);
  r.Get("HeadOID", v.HeadOID);
  r.Get("Digest", v.Digest);
  r.Get("Agent", v.Agent);
  r.Get("Model", v.Model);
  r.Get("Files", v.Files);
  r.Get("Bytes", v.Bytes);
  r.Get("CreatedAt", v.CreatedAt);
}

}  // namespace larkspire::model

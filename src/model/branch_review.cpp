#include "model/branch_review.h"

#include "model/json_codec.h"

namespace larkspire::model {

bool BranchReviewFingerprint::Stale(const BranchReviewReceipt& receipt) const {
  // An empty digest proves nothing, even against an equally empty receipt.
  const bool sameContent = !Digest.empty() && Digest == receipt.Digest;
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

void from_json(const Json& j, BranchReviewReceipt& v) {
  codec::RequireObject(j);
  codec::Get(j, "Base", v.Base);
  codec::Get(j, "BaseOID", v.BaseOID);
  codec::Get(j, "Head", v.Head);
  codec::Get(j, "HeadOID", v.HeadOID);
  codec::Get(j, "Digest", v.Digest);
  codec::Get(j, "Agent", v.Agent);
  codec::Get(j, "Model", v.Model);
  codec::Get(j, "Files", v.Files);
  codec::Get(j, "Bytes", v.Bytes);
  codec::Get(j, "CreatedAt", v.CreatedAt);
}

}  // namespace larkspire::model

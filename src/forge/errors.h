#pragma once

// The errors of the forge package. Every text begins with "forge: " and none
// ever holds the access token.

#include <string>

#include "base/error.h"
#include "model/forge.h"

namespace larkspire::forge {

// Fixed error values, recognised by identity (base::Is) through wrapping.
inline const base::Err ErrUnsupportedHost = base::New("forge: host is not a supported forge");
inline const base::Err ErrUnsupportedRemote = base::New("forge: remote is not a supported Git URL");
inline const base::Err ErrDraftUnsupported =
    base::New("forge: provider does not support draft pull requests");
inline const base::Err ErrMergeMethodUnsupported =
    base::New("forge: provider does not support this merge method");
inline const base::Err ErrMergeConflict = base::New("forge: pull request has conflicts");
inline const base::Err ErrMergeBlocked =
    base::New("forge: pull request cannot be merged in its current state");
inline const base::Err ErrReviewUnsupported =
    base::New("forge: provider does not support this review action");
inline const base::Err ErrReviewBodyRequired = base::New("forge: review body is required");
inline const base::Err ErrReviewBodyTooLong = base::New("forge: review body is too long");
inline const base::Err ErrPullRequestClosed = base::New("forge: pull request is not open");
// A token that cannot be sent in a header (it holds a control character);
// refused before anything is sent.
inline const base::Err ErrInvalidToken = base::New("forge: access token holds a control character");

// The causes of a reply that could not be decoded: nothing at all, or a JSON
// value cut short.
inline const base::Err ErrEndOfInput = base::New("end of input");
inline const base::Err ErrUnexpectedEnd = base::New("unexpected end of input");

// A reply whose status is not 2xx.
class HTTPError final : public base::Failure {
 public:
  model::ForgeProvider Provider;
  std::string Method;  // "GET", "POST", "PUT" or "DELETE"
  std::string Path;    // below the API root, query included
  int Status = 0;
  bool RateLimited = false;
  std::string Message;  // at most 4096 bytes of the body, trimmed, token redacted

  std::string what() const override;
};

// A request that got no HTTP reply: not built, connection failed, timed out
// or cancelled. The cause stays reachable (a cancellation is recognisable).
class TransportError final : public base::Failure {
 public:
  explicit TransportError(base::Err err) : Err(std::move(err)) {}
  base::Err Err;

  std::string what() const override { return "forge: request failed: " + Err.what(); }
  base::Err unwrap() const override { return Err; }
};

base::Err NewTransportError(base::Err cause);

}  // namespace larkspire::forge

/*
 * Performs each HTTP exchange with a libcurl easy handle driven through a multi handle of its own,
 * so that the wait for the network can also wake on the caller's context. Do sets up the request
 * and then alternates between performing and polling; while it performs, curl calls onHeader and
 * onBody, which fill the Exchange on Do's stack. The outcome is judged afterwards in a fixed
 * order: the context's error, then the transfer's error, then the reply. Calls share no state here
 * except curl's one-time global set-up.
 */
#include "forge/http.h"

#include <curl/curl.h>

#include <mutex>

#include "base/strings.h"

namespace larkspire::forge {
namespace {

// Concurrent first calls wait here until curl's global set-up is done; later calls pass straight
// through.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What Do and the two callbacks share during one transfer. limit means something only once
// limitKnown is set.
struct Exchange {
  CURL* easy = nullptr;
  const BodyCap* cap = nullptr;
  HTTPResponse response;
  std::size_t limit = 0;
  bool limitKnown = false;
  bool capped = false;  // the transfer was ended on purpose at the cap
};

// curl passes one header line per call, without a terminating zero. Any return value other than
// size * n would fail the transfer, so lines without a colon, such as the blank one that ends the
// headers, are accepted and dropped.
std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    // A new reply begins (after a 100 Continue): forget the earlier headers.
    ex->response.headers.clear();
    return size * n;
  }
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    // Only the first colon splits the line, so a value like "10:20:30" stays whole.
    ex->response.headers.emplace_back(std::string(base::TrimSpace(line.substr(0, colon))),
                                      std::string(base::TrimSpace(line.substr(colon + 1))));
  }
  return size * n;
}

std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const std::size_t got = size * n;
  // The status is known by the time body bytes arrive, so the cap is asked for once, at the first
  // chunk.
  if (!ex->limitKnown) {
    long status = 0;
    curl_easy_getinfo(ex->easy, CURLINFO_RESPONSE_CODE, &status);
    ex->limit = (*ex->cap)(static_cast<int>(status));
    ex->limitKnown = true;
  }
  // The body never grows past the limit, so this cannot wrap. With a limit of 10 and 8 bytes held,
  // room is 2: a chunk of 5 adds 2 bytes and stops, while a chunk of 2 fits and the transfer goes
  // on.
  const std::size_t room = ex->limit - ex->response.body.size();
  if (got > room) {
    ex->response.body.append(data, room);
    // Returning less than was received makes curl report CURLE_WRITE_ERROR; this flag lets Do tell
    // that from a real failure.
    ex->capped = true;
    return 0;  // ends the transfer: the rest is not wanted
  }
  ex->response.body.append(data, got);
  return got;
}

// The error buffer's text is more specific than the general one for the code, but curl may leave
// it empty.
base::Err curlError(const HTTPRequest& req, CURLcode code, const char* detail) {
  std::string text = detail && *detail ? detail : curl_easy_strerror(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return base::Errorf("{} {}: {}", req.method, base::Quote(req.url), text);
}

}  // namespace

std::string HTTPResponse::header(std::string_view name) const {
  const std::string want = base::ToLower(name);
  for (const auto& [key, value] : headers) {
    if (base::ToLower(key) == want) return value;
  }
  return "";
}

HTTPClient::HTTPClient(std::chrono::milliseconds timeout) : timeout_(timeout) {}

base::Result<HTTPResponse> HTTPClient::Do(const base::Context& ctx, const HTTPRequest& req,
                                          const BodyCap& cap) const {
  if (auto err = ctx.Err()) return base::Fail(err);
  globalInit();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(),
                                                              curl_multi_cleanup);
  if (!easy || !multi) return base::Fail(base::New("cannot start an HTTP exchange"));
  CURL* h = easy.get();

  Exchange ex;
  ex.easy = h;
  ex.cap = &cap;
  char errbuf[CURL_ERROR_SIZE] = {0};

  curl_slist* headers = nullptr;
  for (const auto& [name, value] : req.headers) {
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
  }
  // No "Expect: 100-continue" round trip for larger bodies, and no content
  // type of curl's own when the request has no body.
  headers = curl_slist_append(headers, "Expect:");
  if (!req.body) headers = curl_slist_append(headers, "Content-Type:");
  // curl keeps only a pointer to the list, so it must live until the transfer is over.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                         curl_slist_free_all);

  curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  // Keeps curl from using signals for time-outs, which would be unsound with exchanges running on
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // libcurl takes 0 as no time-out at all.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());
  // Replaces only the method word; the options below decide how a body travels. A PUT with a body
  // is thus sent the way curl sends a POST, under the name PUT.
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  if (req.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
  }
  if (req.body) {
    // curl does not copy these bytes, so req.body must stay unchanged until the transfer ends. The
    // explicit size lets a body contain zero bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
  } else if (req.method == "POST" || req.method == "PUT") {
    // An empty body, announced with a zero length.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
  }
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);

  curl_multi_add_handle(multi.get(), h);
  base::Err ended;
  int running = 1;
  while (running) {
    if ((ended = ctx.Err())) break;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
    if (!running) break;
    curl_waitfd extra{};
    int extras = 0;
    // With a descriptor the poll wakes as soon as it is readable; without one, the end of the
    // context is noticed on the next turn, after a wait of at most 1000 ms.
    if (const int fd = ctx.EventFd(); fd >= 0) {
      extra.fd = fd;
      extra.events = CURL_WAIT_POLLIN;
      extras = 1;
    }
    curl_multi_poll(multi.get(), extras ? &extra : nullptr, extras, 1000, nullptr);
  }
  CURLcode result = CURLE_OK;
  bool finished = false;
  int queued = 0;
  // The result is copied out before the handle is removed, because the message does not outlive
  // that. If the loop broke off early there is no such message and finished stays false.
  while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
      result = msg->data.result;
      finished = true;
    }
  }
  curl_multi_remove_handle(multi.get(), h);
  if (ended) return base::Fail(ended);
  if (!finished) return base::Fail(curlError(req, CURLE_FAILED_INIT, "transfer did not finish"));
  // A write error at the cap is a success with a shortened body; without capped it is a failure
  // like the others.
  if (result != CURLE_OK && !(ex.capped && result == CURLE_WRITE_ERROR)) {
    return base::Fail(curlError(req, result, errbuf));
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  ex.response.status = static_cast<int>(status);
  return std::move(ex.response);
}

}  // namespace larkspire::forge

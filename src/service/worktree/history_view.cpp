#include "service/worktree/history_view.h"

#include <algorithm>

namespace larkspire::service {
namespace {

// Views kept at once, over every repository: a view of a very long history
// holds tens of megabytes.
constexpr size_t kMaxViews = 4;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the bytes of a hexadecimal name; false when it does not read.
bool appendBytes(std::string& out, std::string_view hex) {
  if (hex.empty() || hex.size() % 2 != 0) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = hexValue(hex[i]);
    int lo = hexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

std::string hexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = kDigits[b >> 4];
    out[2 * i + 1] = kDigits[b & 15];
  }
  return out;
}

}  // namespace

bool CommitList::Add(std::string_view hash, const std::vector<std::string>& parents) {
  const size_t width = width_ == 0 ? hash.size() / 2 : width_;
  std::string name, given;
  if (width == 0 || hash.size() != width * 2 || !appendBytes(name, hash)) return false;
  for (const std::string& one : parents) {
    if (one.size() != width * 2 || !appendBytes(given, one)) return false;
  }
  width_ = width;
  // The commit before names this one as its first parent: a bit says so.
  if (const size_t last = Size();
      last > 0 && !nextIsParent_[last - 1] && starts_[last - 1] < starts_[last] &&
      std::string_view(parents_).substr(starts_[last - 1] * width_, width_) == name) {
    parents_.erase(starts_[last - 1] * width_, width_);
    --starts_[last];
    nextIsParent_[last - 1] = true;
  }
  names_ += name;
  parents_ += given;
  starts_.push_back(static_cast<uint32_t>(parents_.size() / width_));
  nextIsParent_.push_back(false);
  return true;
}

void CommitList::Truncate(size_t n) {
  if (n >= Size()) return;
  parents_.resize(static_cast<size_t>(starts_[n]) * width_);
  starts_.resize(n + 1);
  // The last commit kept names the first one cut: its parent is written out.
  if (n > 0 && nextIsParent_[n - 1]) {
    parents_.insert(starts_[n - 1] * width_, names_, n * width_, width_);
    ++starts_[n];
    nextIsParent_[n - 1] = false;
  }
  names_.resize(n * width_);
  nextIsParent_.resize(n);
}

void CommitList::Clear() {
  *this = CommitList();
}

std::string CommitList::Hash(size_t i) const {
  return hexOf(std::string_view(names_).substr(i * width_, width_));
}

bool CommitList::HashIs(size_t i, std::string_view hex) const {
  std::string bytes;
  return hex.size() == width_ * 2 && appendBytes(bytes, hex) &&
         std::string_view(names_).substr(i * width_, width_) == bytes;
}

void CommitList::Parents(size_t i, std::vector<std::string>& out) const {
  out.clear();
  if (nextIsParent_[i]) out.push_back(Hash(i + 1));
  for (size_t p = starts_[i]; p < starts_[i + 1]; ++p) {
    out.push_back(hexOf(std::string_view(parents_).substr(p * width_, width_)));
  }
}

size_t CommitList::Bytes() const {
  return names_.capacity() + parents_.capacity() + starts_.capacity() * sizeof(uint32_t) +
         nextIsParent_.capacity() / 8;
}

HistoryViews::HistoryViews(std::chrono::milliseconds idle)
    : idle_(idle), reaper_([this] { stopIdleWalks(); }) {}

HistoryViews::~HistoryViews() {
  {
    std::lock_guard lock(mu_);
    closing_ = true;
  }
  wake_.notify_all();
  reaper_.join();
}

void HistoryViews::stopIdleWalks() {
  std::unique_lock lock(mu_);
  while (!closing_) {
    wake_.wait_for(lock, idle_ / 4, [&] { return closing_ || !dropped_.empty(); });
    if (!dropped_.empty()) {
      // A dropped view's walk is stopped here: waiting for git to end takes
      // a millisecond or more that no page should wait for.
      std::vector<std::shared_ptr<HistoryView>> dropped = std::move(dropped_);
      dropped_.clear();
      lock.unlock();
      dropped.clear();
      lock.lock();
      continue;
    }
    if (closing_) break;
    std::vector<std::shared_ptr<HistoryView>> views(views_.begin(), views_.end());
    lock.unlock();
    const auto now = std::chrono::steady_clock::now();
    for (const auto& view : views) {
      // A view being read is in use, not idle.
      std::unique_lock viewLock(view->Mu, std::try_to_lock);
      if (viewLock && view->Walk && now - view->Used >= idle_) view->Walk.reset();
    }
    views.clear();  // a view dropped meanwhile stops its walk here, unlocked
    lock.lock();
  }
}

std::shared_ptr<HistoryView> HistoryViews::Get(const std::string& key, uint64_t refs) {
  std::unique_lock lock(mu_);
  const size_t wasDropped = dropped_.size();
  auto it =
      std::find_if(views_.begin(), views_.end(), [&](const auto& v) { return v->Key == key; });
  if (it != views_.end() && (*it)->Refs == refs) {
    views_.splice(views_.begin(), views_, it);
    return views_.front();
  }
  if (it != views_.end()) {
    dropped_.push_back(std::move(*it));
    views_.erase(it);
  }
  auto view = std::make_shared<HistoryView>();
  view->Key = key;
  view->Refs = refs;
  views_.push_front(view);
  if (views_.size() > kMaxViews) {
    dropped_.push_back(std::move(views_.back()));
    views_.pop_back();
  }
  const bool dropping = dropped_.size() > wasDropped;
  lock.unlock();
  if (dropping) wake_.notify_all();
  return view;
}

}  // namespace larkspire::service

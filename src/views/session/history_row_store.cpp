/*
 * Keeps a long commit list in little memory and gives each commit back unchanged. push_back packs
 * a commit into a fixed-size row plus shared arrays for parents, refs, graph lanes and interned
 * text; a value that does not fit its packed form goes whole into an "aside" map, and a flag on
 * the row tells readers to look there. HistoryRow reverses this on demand from a row number. A
 * hash index, filled as rows are added, serves find. Rows are only appended or cleared together,
 * which the offsets between neighbouring rows depend on.
 */
#include "views/session/history_row_store.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace larkspire::views {

namespace history_store {

namespace {
constexpr size_t kBlock = TextArena::kBlockSize;
}

// Copies the text into the last block and returns where it lies. Blocks own their characters
// through pointers, so growing the block list moves no text and earlier views stay valid.
TextArena::Span TextArena::add(std::string_view text) {
  if (text.empty()) return {};
  if (blocks_.empty() || blocks_.back().Capacity - used_ < text.size()) {
    // A text longer than a block gets a block of exactly its size. Whatever was left in the
    // previous block stays unused, since used_ describes the last block alone.
    const size_t capacity = std::max(kBlock, text.size());
    blocks_.push_back({std::make_unique_for_overwrite<char[]>(capacity), capacity});
    used_ = 0;
  }
  std::memcpy(blocks_.back().Data.get() + used_, text.data(), text.size());
  const Span span{static_cast<uint32_t>(blocks_.size() - 1), static_cast<uint32_t>(used_),
                  static_cast<uint32_t>(text.size())};
  used_ += text.size();
  return span;
}

size_t TextArena::bytes() const {
  // Counts what is allocated, not what is filled.
  size_t n = blocks_.capacity() * sizeof(Block);
  for (const Block& b : blocks_) n += b.Capacity;
  return n;
}

// Equal texts share one id, and ids count up from zero in order of first appearance, so they index
// texts_ directly.
uint32_t Interned::add(std::string_view text) {
  if (auto it = ids_.find(text); it != ids_.end()) return it->second;
  const TextArena::Span span = arena_.add(text);
  const auto id = static_cast<uint32_t>(texts_.size());
  texts_.push_back(span);
  // The key must view the arena's copy: push_back passes a local string, and a key viewing that
  // would dangle once it returns.
  ids_.emplace(arena_.at(span), id);
  return id;
}

void Interned::clear() {
  arena_.clear();
  texts_.clear();
  ids_.clear();
}

size_t Interned::bytes() const {
  // An estimate: each map entry is taken as its key, its id and two pointers.
  return arena_.bytes() + texts_.capacity() * sizeof(TextArena::Span) +
         ids_.size() * (sizeof(std::string_view) + sizeof(uint32_t) + 2 * sizeof(void*));
}

}  // namespace history_store

namespace {

constexpr char kHex[] = "0123456789abcdef";

// A person's text ends with the nanoseconds and zone offset of the times
// of the rows that name it.
constexpr size_t kTimeBytes = 2 * sizeof(int32_t);

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // Upper-case digits are refused because unpackName writes lower case, and such a hash would come
  // back changed.
  return -1;
}

// A full SHA-1 hash in lower-case hex packs into its 20 bytes.
bool packName(std::string_view text, std::array<uint8_t, 20>& out) {
  if (text.size() != 40) return false;
  for (size_t i = 0; i < 20; ++i) {
    const int hi = hexValue(text[2 * i]), lo = hexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // Two digits make one byte: "a7" gives 10 << 4 | 7 = 167. On a bad digit the earlier bytes of
    // out are already overwritten, so callers rely on the result, not on out.
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

std::string unpackName(const std::array<uint8_t, 20>& name) {
  std::string text(40, '0');
  for (size_t i = 0; i < 20; ++i) {
    text[2 * i] = kHex[name[i] >> 4];
    text[2 * i + 1] = kHex[name[i] & 15];
  }
  return text;
}

// Over all 20 bytes: hashes a list is given need not differ early.
uint64_t keyOfName(const std::array<uint8_t, 20>& name) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
}

uint64_t keyOfText(std::string_view text) {
  std::array<uint8_t, 20> name;
  // Must agree with keyOfRow: a text that packs is keyed by its 20 bytes, as a packed row is, or
  // find would probe from the wrong slot.
  if (packName(text, name)) return keyOfName(name);
  return std::hash<std::string_view>{}(text);
}

// A graph row is lane cells joined by single spaces; a cell that is free, a
// commit or a passing lane packs into two bits.
enum Lane : uint8_t { Free = 0, Commit = 1, Pass = 2 };

bool laneOf(std::string_view cell, uint8_t& lane) {
  if (cell.empty()) {
    lane = Free;
  } else if (cell == "*") {
    lane = Commit;
  } else if (cell == "|") {
    lane = Pass;
  } else {
    // Other symbols cannot be packed, and one such cell sends the whole graph aside.
    return false;
  }
  return true;
}

template <class Fn>
void forEachCell(std::string_view graph, Fn&& fn) {
  // Empty cells are kept, also after a trailing space: "*  |" yields "*", "" and "|". Graph text
  // can only be rebuilt exactly because of this.
  for (size_t start = 0;;) {
    const size_t at = graph.find(' ', start);
    if (at == std::string_view::npos) {
      fn(graph.substr(start));
      return;
    }
    fn(graph.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace

HistoryRows::HistoryRows(HistoryRows&& o) noexcept {
  *this = std::move(o);
}

HistoryRows& HistoryRows::operator=(HistoryRows&& o) noexcept {
  if (this == &o) return *this;
  rows_ = std::move(o.rows_);
  parents_ = std::move(o.parents_);
  refs_ = std::move(o.refs_);
  lanes_ = std::move(o.lanes_);
  texts_ = std::move(o.texts_);
  people_ = std::move(o.people_);
  refRows_ = std::move(o.refRows_);
  refNames_ = std::move(o.refNames_);
  hashAside_ = std::move(o.hashAside_);
  shortAside_ = std::move(o.shortAside_);
  parentsAside_ = std::move(o.parentsAside_);
  graphAside_ = std::move(o.graphAside_);
  subjectAside_ = std::move(o.subjectAside_);
  timeAside_ = std::move(o.timeAside_);
  index_ = std::move(o.index_);
  indexBefore_ = std::move(o.indexBefore_);
  indexMoved_ = std::exchange(o.indexMoved_, 0);
  indexed_ = std::exchange(o.indexed_, 0);
  // Moved-from containers have no promised content, so the source is cleared to a usable empty
  // list.
  o.clear();
  return *this;
}

// ---- appending -----------------------------------------------------------------

void HistoryRows::push_back(const model::CommitInfo& c) {
  // A subject's offset in its block fits the row's span.
  static_assert(size_t{1} << kSubjectBlockBits >= history_store::TextArena::kBlockSize);
  Row row;
  // The index this row will have. The aside maps are keyed by it before the row itself is stored
  // at the end.
  const size_t at = rows_.size();
  // Seconds are kept in 32 unsigned bits; a time before 1970, such as -1, goes aside.
  if (c.Time.Unix() >= 0 && c.Time.Unix() <= int64_t{UINT32_MAX}) {
    row.Seconds = static_cast<uint32_t>(c.Time.Unix());
  } else {
    row.Flags |= TimeAside;
    timeAside_.emplace(at, c.Time.Unix());
  }
  const history_store::TextArena::Span subject =
      c.Subject.size() <= UINT16_MAX ? texts_.add(c.Subject) : history_store::TextArena::Span{};
  // The block number shares 32 bits with the offset, so a subject in a block numbered too high
  // goes aside, as does one over 65535 bytes, which is never put in the arena.
  if (c.Subject.size() > UINT16_MAX || subject.Block >> (32 - kSubjectBlockBits) != 0) {
    row.Flags |= SubjectAside;
    subjectAside_.emplace(at, c.Subject);
  } else {
    row.SubjectAt = subject.Block << kSubjectBlockBits | subject.Offset;
    row.SubjectSize = static_cast<uint16_t>(subject.Size);
  }
  // The rest of the time goes with the author, who mostly keeps one zone.
  std::string person = c.Author + '\0' + c.Email + '\0';
  // The two numbers are part of the interned text, so one author with two zones makes two entries.
  // Author "A" with email "b@c" takes 1 + 1 + 3 + 1 + 8 = 14 bytes.
  for (const int32_t part : {c.Time.Nanosecond(), c.Time.OffsetSeconds()}) {
    person.append(reinterpret_cast<const char*>(&part), sizeof part);
  }
  row.Author = people_.add(person);
  if (!packName(c.Hash, row.Hash)) {
    row.Flags |= HashAside;
    hashAside_.emplace(at, c.Hash);
  } else if (at > 0) {
    // Has to run before ParentsAt is taken below, since folding can shorten parents_ by one, and
    // before this row's parents are added, since it takes the tail of parents_ as the previous
    // row's. Only a packed hash can be folded, because parent() unpacks it from this row.
    foldFirstParent(at - 1, row.Hash);
  }
  row.ParentsAt = static_cast<uint32_t>(parents_.size());
  // Usually the short hash is a prefix of the full one, so its length is enough.
  if (c.Short.size() < 255 && c.Hash.starts_with(c.Short)) {
    row.ShortSize = static_cast<uint8_t>(c.Short.size());
  } else {
    row.Flags |= ShortAside;
    shortAside_.emplace(at, c.Short);
  }
  for (const std::string& p : c.Parents) {
    Name name{};
    if (!packName(p, name)) {
      row.Flags |= ParentsAside;
      // Keyed by the slot in parents_, not by the row. The slot is still filled below, so the
      // row's parents stay contiguous and countable.
      parentsAside_.emplace(parents_.size(), p);
    }
    parents_.push_back(name);
  }
  if (!c.Refs.empty()) {
    row.Flags |= HasRefs;
    // Taken before the refs are added, so it marks where this row's begin. Rows arrive in
    // ascending order, which the binary search in refsOf needs.
    refRows_.emplace_back(static_cast<uint32_t>(at), static_cast<uint32_t>(refs_.size()));
  }
  for (const std::string& r : c.Refs) refs_.push_back(refNames_.add(r));

  bool lanes = !c.Graph.empty();
  uint32_t cells = 0;
  if (lanes) {
    forEachCell(c.Graph, [&](std::string_view cell) {
      uint8_t lane = 0;
      // A first pass only checks and counts, so nothing is written to lanes_ for a graph that
      // turns out not to pack.
      lanes = lanes && laneOf(cell, lane);
      ++cells;
    });
  }
  if (lanes && cells <= UINT8_MAX) {
    row.GraphAt = static_cast<uint32_t>(lanes_.size());
    row.GraphCells = static_cast<uint8_t>(cells);
    uint8_t byte = 0;
    uint32_t i = 0;
    forEachCell(c.Graph, [&](std::string_view cell) {
      uint8_t lane = 0;
      laneOf(cell, lane);
      // Four cells share a byte, the first in the lowest bits: "* | |" gives 1 + (2 << 2) + (2 <<
      // 4) = 41.
      byte |= static_cast<uint8_t>(lane << (2 * (i % 4)));
      if (++i % 4 == 0) {
        lanes_.push_back(byte);
        byte = 0;
      }
    });
    // The last byte may be partly filled; GraphCells tells readers where to stop.
    if (i % 4 != 0) lanes_.push_back(byte);
  } else if (!c.Graph.empty()) {
    row.Flags |= GraphAside;
    graphAside_.emplace(at, c.Graph);
  }
  rows_.push_back(row);
  // Comes last because the index reads the hash back from the stored row.
  index(at);
}

// Drops a row's first parent when it is the commit listed right after it, so a straight run of
// commits stores hardly any parents. For a merge with parents P and Q followed by P, only Q keeps
// a slot and the flag stands for P.
void HistoryRows::foldFirstParent(size_t row, const Name& next) {
  Row& r = rows_[row];
  // Aside parents are found by slot, and the shift below would leave their keys pointing at the
  // wrong parent.
  if (r.Flags & ParentsAside) return;
  const size_t first = r.ParentsAt;
  if (first >= parents_.size() || parents_[first] != next) return;
  // Nothing after this row has parents yet, so the shift touches its own slots alone and no other
  // row's ParentsAt.
  for (size_t i = first + 1; i < parents_.size(); ++i) parents_[i - 1] = parents_[i];
  parents_.pop_back();
  r.Flags |= FirstParentNext;
}

// A page added later joins seamlessly: its first commit can still fold into the last row already
// held.
void HistoryRows::append(std::span<const model::CommitInfo> commits) {
  for (const model::CommitInfo& c : commits) push_back(c);
}

void HistoryRows::assign(std::span<const model::CommitInfo> commits) {
  clear();
  append(commits);
}

void HistoryRows::clear() {
  rows_.clear();
  parents_.clear();
  refs_.clear();
  lanes_.clear();
  texts_.clear();
  people_.clear();
  refRows_.clear();
  refNames_.clear();
  hashAside_.clear();
  shortAside_.clear();
  parentsAside_.clear();
  graphAside_.clear();
  subjectAside_.clear();
  timeAside_.clear();
  index_.clear();
  indexBefore_.clear();
  indexMoved_ = 0;
  indexed_ = 0;
}

size_t HistoryRows::bytes() const {
  // Map nodes are estimated as key, value and two pointers; characters an aside string keeps on
  // the heap are not counted.
  const size_t aside = (hashAside_.size() + shortAside_.size() + parentsAside_.size() +
                        graphAside_.size() + subjectAside_.size()) *
                           (sizeof(size_t) + sizeof(std::string) + 2 * sizeof(void*)) +
                       timeAside_.size() * (sizeof(size_t) + sizeof(int64_t) + 2 * sizeof(void*));
  return rows_.bytes() + parents_.bytes() + refs_.bytes() + lanes_.bytes() + texts_.bytes() +
         people_.bytes() + refNames_.bytes() + aside +
         (index_.capacity() + indexBefore_.capacity()) * sizeof(uint32_t) +
         refRows_.capacity() * sizeof(refRows_[0]);
}

// ---- the index by hash -----------------------------------------------------------

uint64_t HistoryRows::keyOfRow(size_t row) const {
  const Row& r = rows_[row];
  if (r.Flags & HashAside) return keyOfText(hashAside_.at(row));
  return keyOfName(r.Hash);
}

bool HistoryRows::rowHasHash(size_t row, std::string_view hash) const {
  const Row& r = rows_[row];
  if (r.Flags & HashAside) return hashAside_.at(row) == hash;
  // A text that does not pack cannot equal a packed row, so an upper-case or abbreviated hash
  // finds nothing here.
  Name name;
  return packName(hash, name) && name == r.Hash;
}

namespace {
// Slots of the index before its last growth moved to the new one per row
// indexed: the old one holds half as many rows as the new one takes before it
// grows again, so the move is done before the next growth.
constexpr size_t kMovedPerRow = 4;
}  // namespace

bool HistoryRows::sameHash(size_t row, size_t other) const {
  const Row& r = rows_[row];
  const Row& o = rows_[other];
  const bool aside = (r.Flags & HashAside) != 0;
  // Every hash that can be packed is, so a packed and an aside hash always differ.
  if (aside != ((o.Flags & HashAside) != 0)) return false;
  return aside ? hashAside_.at(row) == hashAside_.at(other) : r.Hash == o.Hash;
}

bool HistoryRows::holds(const std::vector<uint32_t>& table, size_t row, uint64_t key) const {
  if (table.empty()) return false;
  const size_t mask = table.size() - 1;
  // Slots hold the row number plus one, leaving zero for a free slot. Table sizes are powers of
  // two, so the mask replaces a modulo, and tables are at most half full, so the probe meets a
  // free slot and ends.
  for (size_t slot = key & mask; table[slot] != 0; slot = (slot + 1) & mask) {
    if (sameHash(row, table[slot] - 1)) return true;
  }
  return false;
}

// Does no check of its own: the caller makes sure that the hash is not in the table and that a
// slot is free.
void HistoryRows::place(uint32_t held, uint64_t key) {
  const size_t mask = index_.size() - 1;
  size_t slot = key & mask;
  while (index_[slot] != 0) slot = (slot + 1) & mask;
  index_[slot] = held;
}

void HistoryRows::index(size_t row) {
  // Keeps the table at most half full: 64 slots take 32 hashes, and the next row grows it to 128.
  // The old 64 slots then move within 16 rows, well before the growth after 64 hashes.
  if ((indexed_ + 1) * 2 > index_.size()) growIndex();
  moveIndex(kMovedPerRow);
  const uint64_t key = keyOfRow(row);
  // The first row of a hash listed twice keeps it.
  if (holds(index_, row, key) || holds(indexBefore_, row, key)) return;
  place(static_cast<uint32_t>(row + 1), key);
  ++indexed_;
}

// A larger index, empty: the rows of the one before move to it a few at a
// time as rows are added, so no page pays for every row at once.
void HistoryRows::growIndex() {
  // Finishes a move still under way, since the table it reads from is about to be replaced.
  moveIndex(indexBefore_.size());
  indexBefore_ = std::move(index_);
  indexMoved_ = 0;
  index_.assign(std::max<size_t>(64, indexBefore_.size() * 2), 0);
}

void HistoryRows::moveIndex(size_t slots) {
  for (; slots > 0 && indexMoved_ < indexBefore_.size(); --slots, ++indexMoved_) {
    const uint32_t held = indexBefore_[indexMoved_];
    // The old slot is not zeroed: a gap would cut the probe chains of rows still waiting there.
    // Until the move ends a row may be in both tables, under the same number.
    if (held != 0) place(held, keyOfRow(held - 1));
  }
  if (!indexBefore_.empty() && indexMoved_ == indexBefore_.size()) {
    indexBefore_ = {};
    indexMoved_ = 0;
  }
}

int HistoryRows::findIn(const std::vector<uint32_t>& table, std::string_view hash,
                        uint64_t key) const {
  if (table.empty()) return -1;
  const size_t mask = table.size() - 1;
  for (size_t slot = key & mask;; slot = (slot + 1) & mask) {
    const uint32_t held = table[slot];
    // A free slot ends the chain, so the hash is not in this table.
    if (held == 0) return -1;
    if (rowHasHash(held - 1, hash)) return static_cast<int>(held - 1);
  }
}

int HistoryRows::find(std::string_view hash) const {
  const uint64_t key = keyOfText(hash);
  const int row = findIn(index_, hash, key);
  // During a move, rows not yet carried over are only in the older table.
  return row >= 0 ? row : findIn(indexBefore_, hash, key);
}

// ---- reading ---------------------------------------------------------------------

size_t HistoryRows::parentsEnd(size_t row) const {
  // Each row's parents end where the next row's begin, which is why ParentsAt is set even for a
  // row without parents.
  return row + 1 < rows_.size() ? rows_[row + 1].ParentsAt : parents_.size();
}

std::pair<size_t, size_t> HistoryRows::refsOf(size_t row) const {
  if (!(rows_[row].Flags & HasRefs)) return {0, 0};
  const auto it = std::lower_bound(refRows_.begin(), refRows_.end(), row,
                                   [](const auto& held, size_t r) { return held.first < r; });
  // Only rows with refs are listed, so the end is the start of the next listed row. With entries
  // (2, 0) and (9, 3) and four refs in all, row 2 has refs 0 to 2 and row 9 has ref 3.
  const size_t end = it + 1 < refRows_.end() ? (it + 1)->second : refs_.size();
  return {it->second, end};
}

std::string_view HistoryRows::personOf(size_t row) const {
  return people_.at(rows_[row].Author);
}

std::string HistoryRow::hash() const {
  const auto& r = rows_->rows_[index_];
  if (r.Flags & HistoryRows::HashAside) return rows_->hashAside_.at(index_);
  return unpackName(r.Hash);
}

std::string HistoryRow::shortHash() const {
  const auto& r = rows_->rows_[index_];
  if (r.Flags & HistoryRows::ShortAside) return rows_->shortAside_.at(index_);
  // Works for an aside hash too, as push_back stores a length only after checking the prefix.
  return hash().substr(0, r.ShortSize);
}

// The view points into the store's own text, so it must not be used after the rows are cleared or
// replaced.
std::string_view HistoryRow::subject() const {
  const auto& r = rows_->rows_[index_];
  if (r.Flags & HistoryRows::SubjectAside) return rows_->subjectAside_.at(index_);
  constexpr uint32_t kOffsetMask = (uint32_t{1} << HistoryRows::kSubjectBlockBits) - 1;
  return rows_->texts_.at(
      {r.SubjectAt >> HistoryRows::kSubjectBlockBits, r.SubjectAt & kOffsetMask, r.SubjectSize});
}

std::string_view HistoryRow::author() const {
  const std::string_view person = rows_->personOf(index_);
  return person.substr(0, person.find('\0'));
}

std::string_view HistoryRow::email() const {
  std::string_view person = rows_->personOf(index_);
  // Removes the 8 time bytes and the zero byte before them. They have to go before the search,
  // because they may hold zero bytes themselves. The 14 bytes of "A" and "b@c" become 5, and the
  // email starts after the first zero byte.
  person.remove_suffix(kTimeBytes + 1);
  return person.substr(person.find('\0') + 1);
}

base::Time HistoryRow::time() const {
  const std::string_view person = rows_->personOf(index_);
  const char* rest = person.data() + person.size() - kTimeBytes;
  int32_t nanos = 0, offset = 0;
  // Copied byte by byte because the numbers follow text of varying length and need not be aligned.
  std::memcpy(&nanos, rest, sizeof nanos);
  std::memcpy(&offset, rest + sizeof nanos, sizeof offset);
  const auto& r = rows_->rows_[index_];
  const int64_t seconds =
      (r.Flags & HistoryRows::TimeAside) ? rows_->timeAside_.at(index_) : int64_t{r.Seconds};
  return base::Time::FromUnix(seconds, nanos).In(offset);
}

size_t HistoryRow::parentCount() const {
  const auto& r = rows_->rows_[index_];
  const size_t folded = (r.Flags & HistoryRows::FirstParentNext) ? 1 : 0;
  // A folded parent has no slot and is added back here.
  return rows_->parentsEnd(index_) - r.ParentsAt + folded;
}

std::string HistoryRow::parent(size_t i) const {
  const auto& r = rows_->rows_[index_];
  if (r.Flags & HistoryRows::FirstParentNext) {
    // The next row exists whenever the flag is set, since push_back folds only while adding it.
    // Other parents sit one slot lower than their number, hence the decrement. The caller keeps i
    // below parentCount.
    if (i == 0) return unpackName(rows_->rows_[index_ + 1].Hash);
    --i;
  }
  const size_t slot = r.ParentsAt + i;
  if (r.Flags & HistoryRows::ParentsAside) {
    // The flag covers the whole row, so parents of it that did pack are absent from the map and
    // are read from their slot.
    if (auto it = rows_->parentsAside_.find(slot); it != rows_->parentsAside_.end()) {
      return it->second;
    }
  }
  return unpackName(rows_->parents_[slot]);
}

std::vector<std::string> HistoryRow::parents() const {
  std::vector<std::string> out;
  out.reserve(parentCount());
  for (size_t i = 0; i < parentCount(); ++i) out.push_back(parent(i));
  return out;
}

size_t HistoryRow::refCount() const {
  const auto [first, end] = rows_->refsOf(index_);
  return end - first;
}

std::string_view HistoryRow::ref(size_t i) const {
  // i must be below refCount; nothing here checks it.
  return rows_->refNames_.at(rows_->refs_[rows_->refsOf(index_).first + i]);
}

std::vector<std::string> HistoryRow::refs() const {
  std::vector<std::string> out;
  out.reserve(refCount());
  for (size_t i = 0; i < refCount(); ++i) out.emplace_back(ref(i));
  return out;
}

bool HistoryRow::hasGraph() const {
  const auto& r = rows_->rows_[index_];
  // An empty graph has no cells and no flag, while a packed one has at least one cell.
  return r.GraphCells != 0 || (r.Flags & HistoryRows::GraphAside);
}

std::string HistoryRow::graph() const {
  const auto& r = rows_->rows_[index_];
  if (r.Flags & HistoryRows::GraphAside) return rows_->graphAside_.at(index_);
  std::string out;
  out.reserve(r.GraphCells * 2);
  for (uint32_t i = 0; i < r.GraphCells; ++i) {
    if (i > 0) out += ' ';
    const uint8_t byte = rows_->lanes_[r.GraphAt + i / 4];
    // Undoes the packing: 41 gives 1, 2 and 2, hence "* | |".
    switch ((byte >> (2 * (i % 4))) & 3) {
      case Commit:
        out += '*';
        break;
      case Pass:
        out += '|';
        break;
      // A free cell adds no character of its own, so cells 1, 0, 2 come out as "*  |" with two
      // spaces.
      default:
        break;
    }
  }
  return out;
}

// Rebuilds the commit that push_back was given, in strings of its own that outlive the store.
model::CommitInfo HistoryRow::info() const {
  model::CommitInfo c;
  c.Hash = hash();
  c.Short = shortHash();
  c.Author = std::string(author());
  c.Email = std::string(email());
  c.Subject = std::string(subject());
  c.Time = time();
  c.Parents = parents();
  c.Refs = refs();
  c.Graph = graph();
  return c;
}

}  // namespace larkspire::views

#pragma once

// The change review's file list: a virtual list over the part's rows (folder
// headers and changes), painted by a delegate, so a map of 100,000 changes
// opens as fast as one of ten. A click on a change, or Space on the current
// one, flips its check box.

#include <QAbstractListModel>
#include <QListView>
#include <cstdint>
#include <functional>

namespace larkspire::views {

struct ReviewPart;

class ReviewListModel : public QAbstractListModel {
 public:
  // Whether a row is a folder header (bool).
  static constexpr int HeaderRole = Qt::UserRole + 1;

  ReviewListModel(const ReviewPart& part, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Resets when the part rebuilt its rows; repaints when the check boxes moved.
  void follow();

 private:
  const ReviewPart& part_;
  uint64_t rowsRevision_ = UINT64_MAX;
  uint64_t checkedRevision_ = UINT64_MAX;
  int shown_ = 0;
};

class ReviewFileList : public QListView {
 public:
  ReviewFileList(ReviewPart& part, QWidget* parent);
  // Brings the rows and check boxes in line with the part.
  void sync();
  ReviewListModel* rows() const { return model_; }
  // Flips the check box of the change on the row; nothing for a header.
  void toggleRow(int row);
  void setOnActed(std::function<void()> acted) { acted_ = std::move(acted); }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  ReviewPart& part_;
  ReviewListModel* model_;
  std::function<void()> acted_;
};

}  // namespace larkspire::views

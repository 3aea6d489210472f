// The Submodules dialog's rows, offscreen: in a row of the 620-wide dialog
// the commit is drawn whole whatever buttons and badge the status brings,
// and the path and the badge stay apart.

#include "views/submodules/widgets/submodules_modal.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include "views/kit/kit.h"
#include "views/kit/qt_app_fixture.h"

namespace larkspire::views {
namespace {

using SubmoduleRowTest = QtAppTest;

TEST_F(SubmoduleRowTest, TheCommitIsNeverCut) {
  // The inner rect of a row in the dialog's list.
  const QRect row(6, 8, 566, 30);
  const int commitWidth =
      QFontMetrics(kit::monoFontPx(10)).horizontalAdvance(QStringLiteral("a0b1c2d3e4f5"));
  for (const char* status : {"current", "modified", "uninitialized", "conflict"}) {
    SCOPED_TRACE(status);
    model::Submodule s;
    s.Path = "third_party/fmt";
    s.SHA = " a0b1c2d3e4f5061728394a5b6c7d8e9f0a1b2c3d";
    s.Status = status;
    const SubmoduleRowText text = submoduleRowText(s, row, false);
    EXPECT_GE(text.commit.width(), commitWidth);
    EXPECT_LT(text.path.right(), text.badge.left());
    EXPECT_LE(text.badge.right(), row.right());
    EXPECT_FALSE(text.path.intersects(text.commit));
  }
}

}  // namespace
}  // namespace larkspire::views

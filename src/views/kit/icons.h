#pragma once

// The icon set: our own line icons on a 24 x 24 grid (stroke 1.6, round caps
// and joins, no fill) and the heavier brand mark, drawn in the colour asked
// for. Pixmaps are cached per icon, colour, size and device pixel ratio.

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace larkspire::views {

enum class Icon {
  BrandMark,
  Home,
  Branch,
  Document,
  List,
  Sliders,
  Info,
  Plus,
  Trash,
  Refresh,
  Folder,
  Download,
  Search,
  Sun,
  Monitor,
  Check,
  Warning,
  External,
  ChevronRight,
  ChevronDown,
  ChevronUp,
  More,
  File,
  ArrowUp,
  ArrowDown,
  ArrowLeft,
  Database,
  Shield,
  Key,
  Copy,
  Sparkle,
  Gear,
  Cloud,
  Undo,
  Pencil,
  Globe,
  Terminal,
  TabFiles,
  TabChanges,
  TabHistory,
  TabBranches,
  TabStash,
  Unified,
  Split,
  Wrap,
  Whitespace,
  SortPath,
  SortStatus,
  SortTime,
  Flat,
  Tree,
  PlusCircle,
  StageAll,
  UnstageAll,
  Eye,
  EyeOff,
  Keyboard,
  Swatches,
  Pulse,
  Close,
  Layers,
};
inline constexpr int IconCount = static_cast<int>(Icon::Layers) + 1;

// The name of the icon's drawing (lower_snake_case, the file under assets/icons).
const char* iconName(Icon icon);

// The icon at size x size logical pixels in colour, for the device pixel
// ratio dpr. An icon whose drawing cannot be rendered gives a null pixmap
// (a test makes sure none of ours does).
QPixmap iconPixmap(Icon icon, const QColor& colour, int size, qreal dpr = 1.0);
// The same as a QIcon (normal and disabled looks), for buttons.
QIcon iconOf(Icon icon, const QColor& colour, int size);

}  // namespace larkspire::views

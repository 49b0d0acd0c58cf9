#pragma once
// The program's pictures: our own SVG artwork compiled in as ":/pictures/<name>.svg" (the
// names of the wizard: "seldrive", "next", "music", "checked", "r1" ... "r5" and so on).
//
// GUI thread only (pixmaps and the cache are not thread-safe). Nothing here throws.

#include <QPixmap>
#include <QString>

namespace brindle {

// The picture `name` drawn white on transparent at size x size pixels, whatever colour the
// artwork uses, for the wizard's dark tiles and buttons. Rendered once per (name, size) and
// cached for the life of the program. A null pixmap when there is no such picture or size is
// not positive; callers then show nothing.
[[nodiscard]] QPixmap LoadPicture(const QString& name, int size);

// The same, in the artwork's own colours (the program icon "brindle"). Not cached.
[[nodiscard]] QPixmap LoadColourPicture(const QString& name, int size);

}  // namespace brindle

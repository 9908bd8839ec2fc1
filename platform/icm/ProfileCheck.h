#pragma once
// The check every profile passes before Little CMS reads it. Little CMS sizes its tables by
// the counts a profile declares (colour-table grids, curve lengths, element and record counts)
// and fills them before it finds the bytes missing: a profile of a few hundred bytes could
// cost seconds and hundreds of megabytes each time a transform is built from it. A profile
// whose tag table, or any tag whose counts, describe more data than its bytes hold is damaged
// and is refused here, so reading a profile costs work and memory in proportion to its size.

#include <QByteArray>
#include <QString>

namespace icm {

// Empty when the bytes are a sound profile as far as its counts go; else why it is refused,
// in words ("The colour profile is damaged: ...").
QString CheckProfileBytes(const QByteArray &bytes);

} // namespace icm

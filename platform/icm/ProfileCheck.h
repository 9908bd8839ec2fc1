#pragma once
// The check every profile passes before Little CMS reads it. Little CMS sizes its tables by
// the counts a profile declares (colour-table grids, curve lengths, element and record counts)
// and fills them before it finds the bytes missing: a profile of a few hundred bytes could
// cost seconds and hundreds of megabytes each time a transform is built from it. A profile
// whose tag table, or any tag whose counts, describe more data than its bytes hold is damaged
// and is refused here, so reading a profile costs work and memory in proportion to its size.
// So is one whose tags name the same parts over and over (entries of a multi-process tag
// that all name one element), which Little CMS would read once for every naming. The check's
// own work is bounded by the profile's bytes too: it measures each shared part once.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace icm {

// Empty when the bytes are a sound profile as far as its counts go; else why it is refused,
// in words ("The colour profile is damaged: ..."). visits, when given, gets the number of
// element entries, curve channels and curve segments the check walked (at most about one a
// byte of the profile).
QString CheckProfileBytes(const QByteArray &bytes, std::uint64_t *visits = nullptr);

} // namespace icm

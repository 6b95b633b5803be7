#pragma once

#include <QIcon>

namespace checklists {

// The icons of structure nodes by image index (1/2 folder closed/open or tree root, 3
// project, 4 list design, 5 linked and 6 copied filled-in list, 7 locked filled-in list,
// 9/10 samples folder closed/open); an empty icon for any other index. Drawn once.
QIcon StruktureIcon(int ImageIndex);

} // namespace checklists

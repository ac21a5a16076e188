#pragma once
#include <QString>

namespace UserHome {
// The home folder that the user database records for the process's user, whatever HOME says;
// HOME's folder when there is no entry or its home field is empty.
QString fromUserDatabase();
}

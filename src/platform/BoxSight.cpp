/*
 * Requires every gathered fact, so an unread flag or session means unseen.
 */
#include "BoxSight.h"

bool BoxCanBeSeen(const TBoxSight& sight) {
    return sight.User32Loaded && sight.HasWindowStation && sight.StationFlags &&
           (*sight.StationFlags & VisibleStationFlag) != 0 && sight.SessionId && *sight.SessionId != 0;
}

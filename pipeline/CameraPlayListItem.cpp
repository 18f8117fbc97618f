#include "pipeline/CameraPlayListItem.h"

void CCameraPlayListItem::SetStatus(int status, const std::string& message) {
    if (status != 0) return CPlayListItem::SetStatus(status, message);
    CPlayListItem::SetStatus(status, "Camera \"" + GetName() + "\" can not be opened.\nIt will be removed from the list.");
}

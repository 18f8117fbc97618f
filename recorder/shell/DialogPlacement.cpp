#include "recorder/shell/DialogPlacement.h"

PlacementRect DialogPlacement::Place(PlacementRect dialog, int winX, int winY, PlacementRect desktop) {
    const int width = dialog.right - dialog.left, height = dialog.bottom - dialog.top;
    if (winX >= -499 && winY >= -499) dialog = {winX, winY, winX + width, winY + height};
    if (dialog.left <= 0) dialog = {1, dialog.top, 1 + width, dialog.bottom};
    if (dialog.top <= 0) dialog = {dialog.left, 1, dialog.right, 1 + height};
    if (dialog.right > desktop.right) dialog = {desktop.right - width, dialog.top, desktop.right, dialog.bottom};
    if (dialog.bottom > desktop.bottom) dialog = {dialog.left, desktop.bottom - height, dialog.right, desktop.bottom};
    return dialog;
}

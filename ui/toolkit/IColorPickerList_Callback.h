#pragma once
// Told by a colour grid of every choice the user makes. GUI thread.
class CColorPickerList;

class IColorPickerList_Callback {
public:
    virtual ~IColorPickerList_Callback() = default;
    virtual void OnColorChosen(CColorPickerList& list, int cell) = 0;
};

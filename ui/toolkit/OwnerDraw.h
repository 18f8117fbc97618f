#pragma once
// The states an owner-drawn item is painted in (the ODS_* bits of a draw-item record).
constexpr unsigned ODS_SELECTED = 0x1;
constexpr unsigned ODS_DISABLED = 0x4;
constexpr unsigned ODS_FOCUS = 0x10;

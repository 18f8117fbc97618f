#pragma once
// Free functions every part of the main program uses: the program's and the user's folders,
// the operating system's description, image headers over foreign pixel buffers, pasting one
// image into another, fitting a rectangle into another, and opening web pages and folders.
//
// Folders are returned in the forms the rest of the program expects: GetAppFolder with one
// trailing '/', the special folders without. The installation folder is
// GetParentFolder(GetAppFolder()); read-only data lies in its "data/" folder.
#include <cstdint>
#include <string>

#include "app/Frame.h"
#include "platform/RectLTRB.h"

// A non-owning view of an 8-bit R,G,B,A picture (4 bytes a pixel), rows in the same order as
// the frame it is pasted into.
struct RgbaImageView {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes from one row to the next
};

// ---- Folders and system (any thread) ----------------------------------------------------

// The running program's folder with exactly one trailing '/'.
std::string GetAppFolder();
// The same without the trailing '/'; the root folder "/" stays as it is.
std::string GetAppFolderNoBackslash();
// Drops one trailing '/', then keeps everything up to and including the last '/' that is
// left: the parent of a folder given with its '/', the folder of a file. A path without a
// further '/' comes back without the dropped one; the root's parent is the root itself.
std::string GetParentFolder(const std::string& path);
// The local (logs: $XDG_STATE_HOME) or roaming ($XDG_DATA_HOME) application-data folder,
// without trailing '/', created when missing (a failure to create it is ignored).
std::string GetSpecialFolder(bool local);
// Creates every folder along an absolute path (only the last one of a relative path); true
// when all of them exist afterwards.
bool CreateFolderRecursive(const std::string& path);
// The operating system's name, version and kernel for the log header, from /etc/os-release.
std::string GetOSDescription();

// Equal texts (UTF-8) when letter case is ignored, by Unicode case folding (a user's name for
// a camera may hold any letters), as names of devices and effects compare.
bool SameTextIgnoringCase(const std::string& a, const std::string& b);

// ---- Images (any thread; the pixels belong to the caller) --------------------------------

// A frame view over `pixels` (8-bit B,G,R, rows bottom-up, each row padded to a multiple of
// `rowAlignment` bytes: 1 for packed rows, 4 for frames). Nothing is copied. An empty view
// for a null buffer, a size that is not positive or an alignment other than 1, 2, 4 or 8.
FrameView CreateImageHeader(uint8_t* pixels, int width, int height, int rowAlignment = 4);

// Pastes `source` into the rectangle (x, y, width, height) of `destination`, scaled to fit
// with linear interpolation. Coordinates count rows in memory order. Nothing happens unless
// both images exist and the rectangle lies inside the destination.
void PasteImage(const FrameView& source, const FrameView& destination, int x, int y, int width, int height);
// Blends an R,G,B,A picture unscaled into the rectangle of a B,G,R destination: each channel
// becomes s·a/255 + d·(255−a)/255, each quotient truncated. The source must be at least
// width × height; otherwise, or when the rectangle leaves the destination, nothing happens.
void PasteImage(const RgbaImageView& source, const FrameView& destination, int x, int y, int width, int height);

// The rectangle of a source (sw × sh) centred in a target (tw × th). Unless `fill` is set, a
// source smaller than the target in both directions keeps its size; otherwise it is scaled to
// fit, keeping its aspect ratio. Right and bottom mirror left and top, so an odd remainder
// makes the rectangle one pixel larger than the scaled size.
RectLTRB FitRectKeepAspect(int sw, int sh, int tw, int th, bool fill);

// ---- Shell (GUI thread; needs the application object) ------------------------------------

// Opens a web page in the user's browser. The text is trimmed; unless it starts with "file"
// or "http" (lower case), "http://" is put in front. True when a handler took it.
bool OpenURL(const std::string& text);
// Shows the folder in the user's file manager. True when a handler took it.
bool ExploreFolder(const std::string& path);
// Deletes the folder (or file) with everything in it, without asking; symbolic links inside
// are removed, not followed. False when it does not exist, cannot be deleted completely, or
// is the root folder or an empty path. Any thread may call this one.
bool DeleteFolder(const std::string& path);

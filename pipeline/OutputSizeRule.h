#pragma once
// The output size rule: which frame size the virtual-camera clients get, from the sizes they
// asked for. The channel's contract: the program composes at that size, and a camera that has
// just registered knows from it which frames are meant for it. Pure arithmetic; any thread.
#include <string>
#include <vector>

struct OutputSize {
    int width = 0;
    int height = 0;
};

struct ClientFrameRequest {
    std::string name;
    int width = 0;
    int height = 0;
};

// A size a client may ask for: both sides above 0 and the frame small enough for one slot of
// the channel. Other requests are left out of the rule (a height of 0 would make its ratio
// undefined, a huge one could never be delivered).
bool IsUsableClientSize(int width, int height);

// 320 x 240 without (usable) clients. Otherwise the largest client's size; when every client
// is 4:3 or 11:9, the height follows the clients' mean ratio, unless that frame would no longer
// fit a slot (the largest client's height is then kept).
OutputSize ChooseOutputFrameSize(const std::vector<ClientFrameRequest>& clients);

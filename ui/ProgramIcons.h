#pragma once
// The main program's icons by number, drawn by the data generator into the images folder
// ("icons/<number>.png"): 101 the program, 111 and 113 the notification-area icon while
// someone watches and while nobody does. GUI thread.
#include <QIcon>

// The icon; a null icon when its picture is missing.
QIcon LoadProgramIcon(int id);

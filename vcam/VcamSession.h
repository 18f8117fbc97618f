#pragma once
// The client loop of pelzora-vcam: 25 times a second it writes a frame to its output — the
// program's latest frame while someone consumes the output, otherwise the last frame again,
// or the no-signal picture while the program is not serving. It registers with the channel
// (by reading with its size) only while the output has a consumer, and removes its
// registration when the consumer goes and when it stops. While there is nothing to read it
// announces itself every half second: a program that nobody watches writes no frame, and
// one that restarted finds the old client table and has to be told that someone waits.
// A camera that has just registered waits a while for the program to serve its size: until the
// first frame of that size it hands over no frame of another size scaled into its own (the
// program's old size, barred), but writes nothing yet, or the last frame again when it has
// written before. A frame of its size within that time does not end the wait: it may be the
// last one the program composed for a client that has just left, after which the program goes
// back to its idle size until it hears of this one.
// The program says with every frame whether it had heard of this client when it made it. A
// frame made for it is shown at once whatever its size, scaled keeping its shape (a larger
// client's size wins, or a forced one); one made before the program heard of it is held back,
// however long the program takes (a busy machine), up to a long limit. A program that does not
// say so is judged by the table: a frame of the size it serves for the clients now in the table
// (a forced size, or the output size rule over them, this client included) is shown at once,
// other sizes only once a short wait is over. The table is read only for a frame of another
// size within that wait.
// A camera whose loop stood still for longer than the program keeps a silent client (its
// process was stopped, say) waits so again: the program may have gone back to another size
// meanwhile, and serves this one again once the next read registers the camera again.
// While the program's logo flag is on, the program's frames carry its logo, as its preview
// shows them. While registered, a keeper thread keeps the registration fresh however long a
// frame takes to write.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "vcam/CameraLogo.h"
#include "vcam/FrameConverter.h"
#include "vcam/RegistrationKeeper.h"

class CFileMapping;
class VcamOutput;

class VcamSession {
public:
    struct Settings {
        std::string clientName;
        int frameLimit = 0;  // 0: until stopped
        std::chrono::milliseconds frameInterval{40};
        std::string logoPath;  // the logo drawn while the program's flag asks for it
        // How long a client that just registered waits for the first frame of its own size
        // when the program does not say whether it made its frames for this client.
        std::chrono::milliseconds ownSizeWait{2000};
        // How long it holds back the frames of another size that a program that says so made
        // before it heard of this client.
        std::chrono::milliseconds unheardWait{15000};
        // A pause between two reads longer than this (the program drops a client that has not
        // read for half a second) starts that wait again.
        std::chrono::milliseconds dropAfter{500};
    };

    VcamSession(CFileMapping& channel, VcamOutput& output, Settings settings);

    // The name a camera registers under: "pelzora-vcam " and its output. The channel's record
    // holds 63 characters, and two cameras whose names it cut to the same start would count as
    // one client: a longer name keeps the output's end and a hash of the whole. Any thread.
    static std::string ClientNameFor(const std::string& output);

    // Runs on the calling thread until `stop` is set (any thread may set it) or the frame
    // limit is reached. 0, or 1 when the output failed.
    int Run(const std::atomic<bool>& stop);

    // Frames written so far, and how many of them came from the program. The running thread.
    int framesWritten() const { return framesWritten_; }
    int framesFromChannel() const { return framesFromChannel_; }

private:
    void UpdateRegistration(bool consumer);
    // After a pause in which the program may have dropped the client, waits for its size again.
    void WaitAgainAfterAPause();
    // Reads the program's frame into outgoing_, or puts the placeholder there while the program
    // does not serve; false when outgoing_ holds nothing new (no read, or a frame of another
    // size held back while the client waits for its own).
    bool ReadChannel();
    // While registered, within the wait (also once a frame of the output's size came): the
    // long one while the program says whom it made its frames for, else the short one.
    bool WaitingForOwnSize() const;
    // Whether the program serves frames of this size to the clients now in the table (those
    // that went quiet left out), as the forced size or by the output size rule.
    bool IsServedSize(int width, int height);
    void ShowNoSignal();
    void Announce();

    CFileMapping& channel_;
    VcamOutput& output_;
    Settings settings_;
    FrameConverter converter_;
    CameraLogo logo_;
    RegistrationKeeper keeper_;
    std::vector<uint8_t> outgoing_;  // what the output gets, in its layout
    std::vector<uint8_t> incoming_;  // a frame being read, which becomes outgoing_ once read whole
    bool registered_ = false;
    std::chrono::steady_clock::time_point registeredAt_{};
    bool ownSizeServed_ = false;  // a frame of the output's size came since the registration
    std::chrono::steady_clock::time_point lastPass_{};  // the loop's last pass
    std::chrono::steady_clock::time_point lastAnnounced_{};
    bool showingNoSignal_ = false;
    bool programSaysWhomFor_ = false;  // the last read's frame said whether it was made for this client
    int framesWritten_ = 0;
    int framesFromChannel_ = 0;
};

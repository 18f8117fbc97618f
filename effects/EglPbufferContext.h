#pragma once
// An OpenGL rendering context without any display: Mesa's surfaceless EGL platform, a
// configuration with RGB colour, a depth buffer and pbuffers, a legacy (compatibility) OpenGL
// context and a pbuffer of the frame's size to draw into and read back from. It stands in for
// a hidden window with its device and rendering context.
//
// The EGL display is shared by every context of the process and kept for the process's life.
//
// Threads: the context belongs to no thread between uses. MakeCurrent makes it current on the
// calling thread until the returned guard goes, which gives the thread back what was current
// before (a thread that had nothing current releases the context, so another thread can take
// it next). Create, Resize and the destructor run on any thread while no thread uses the
// context.
#include <memory>

class EglPbufferContext {
public:
    // Null when EGL, the configuration, the context or the pbuffer cannot be made, or when the
    // size is not positive or exceeds what a pbuffer may have.
    static std::unique_ptr<EglPbufferContext> Create(int width, int height);
    ~EglPbufferContext();
    EglPbufferContext(const EglPbufferContext&) = delete;
    EglPbufferContext& operator=(const EglPbufferContext&) = delete;

    // Holds the context current on one thread; restores the thread's previous one when it goes.
    class Current {
    public:
        Current(Current&& other) noexcept;
        Current& operator=(Current&&) = delete;
        ~Current();
        // False when the context could not be made current (nothing was changed then).
        explicit operator bool() const { return made_; }

    private:
        friend class EglPbufferContext;
        Current() = default;
        bool made_ = false;
        void* ownDisplay_ = nullptr;
        void* display_ = nullptr;
        void* draw_ = nullptr;
        void* read_ = nullptr;
        void* context_ = nullptr;
        unsigned api_ = 0;
    };
    Current MakeCurrent();

    // Gives the context a new pbuffer of another size; the context and what lives in it
    // (textures, lists) stay. False, with the pbuffer as it was, when the size is not positive,
    // exceeds what a pbuffer may have or the pbuffer cannot be made.
    bool Resize(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }

    // Use Create.
    struct Key {
        explicit Key() = default;
    };
    explicit EglPbufferContext(Key) {}

private:

    void* display_ = nullptr;
    void* config_ = nullptr;
    void* context_ = nullptr;
    void* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

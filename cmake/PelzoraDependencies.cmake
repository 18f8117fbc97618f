# The libraries of the design, found once for every folder.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets DBus Test)
# OpenCV by module only: the umbrella variable would bring highgui and with it Qt 5.
find_package(OpenCV REQUIRED COMPONENTS core imgproc objdetect video)

pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
pkg_check_modules(GST REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-app-1.0 gstreamer-video-1.0 gstreamer-audio-1.0 gstreamer-pbutils-1.0)
pkg_check_modules(X11LIBS REQUIRED IMPORTED_TARGET x11 xext xfixes xi xtst xrandr)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libswscale libavutil)
# Debian's libyuv ships no pkg-config file.
find_library(LIBYUV_LIBRARY NAMES yuv REQUIRED)
find_path(LIBYUV_INCLUDE_DIR libyuv.h REQUIRED)
add_library(pz_libyuv INTERFACE)
target_link_libraries(pz_libyuv INTERFACE ${LIBYUV_LIBRARY})
target_include_directories(pz_libyuv SYSTEM INTERFACE ${LIBYUV_INCLUDE_DIR})
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# The camera reads the logo picture with libpng alone.
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
find_package(OpenSSL REQUIRED)

# OpenCV's modules as one interface target, so no folder reaches for OpenCV_LIBS. Object
# detection is apart: it brings the neural-network module and protobuf, which the program's
# start does not need (the effects reach it through their face-finder module).
add_library(pz_opencv INTERFACE)
target_link_libraries(pz_opencv INTERFACE opencv_core opencv_imgproc opencv_video)
target_include_directories(pz_opencv SYSTEM INTERFACE ${OpenCV_INCLUDE_DIRS})

if(PELZORA_TESTS)
  find_package(GTest REQUIRED)
endif()
if(PELZORA_BENCH)
  find_package(benchmark REQUIRED)
endif()

# The face photograph of the face tests and benchmarks (scripts/fetch-test-data.sh fetches it).
# Tests that need it fail, never skip, when it is missing.
if(DEFINED ENV{PELZORA_TEST_DATA_CACHE})
  set(pz_face_cache $ENV{PELZORA_TEST_DATA_CACHE})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(pz_face_cache $ENV{XDG_CACHE_HOME}/pelzora-test-data)
else()
  set(pz_face_cache $ENV{HOME}/.cache/pelzora-test-data)
endif()
set(PELZORA_FACE_PICTURE ${pz_face_cache}/astronaut.png CACHE FILEPATH "The face photograph of the face tests")

# Legacy OpenGL, GLU and EGL for the 3D masks, rendered without a display.
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)

#pragma once
// The steps of the background replacement that are not plain OpenCV calls: the outlines of
// the foreground, and the per-pixel blend of the camera picture, the background and the snake
// outline. Pure functions of their arguments; any thread, as long as no other thread touches
// the same images.
#include <cstdint>

#include <opencv2/core/mat.hpp>

namespace glimmet {

// Sets `mask` (1 channel, the size of `accumulated`) to 255 and draws into it, in black, 3
// pixels wide and 8-connected, every external outline of `accumulated` that has at least 190
// chain steps and a closed length above 200 pixels. The search overwrites `accumulated`.
void DrawOutlines(cv::Mat& accumulated, cv::Mat& mask);

// Writes into `frame` (packed rows of the images' size, bottom-up when `flipRows`) the blend
// of `camera` and `background` (3 channels, upright) under `softMask` (1 channel, 0..50): 0
// keeps the camera, from 10 on the background, in between cos(π·m/18) of the camera. With the
// snake, from 31 on the background, below 10 the camera, and a band of `snakeColor`
// (0x00BBGGRR) with opacity 255·sin(π·m/30) is laid over every 0 < m < 31.
void BlendBackground(const cv::Mat& camera, const cv::Mat& background, const cv::Mat& softMask, bool snake,
                     uint32_t snakeColor, uint8_t* frame, bool flipRows);

}  // namespace glimmet

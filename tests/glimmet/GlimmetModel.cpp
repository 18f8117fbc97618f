#include "tests/glimmet/GlimmetModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace model {
namespace {

int Clamp(double value) { return std::clamp(static_cast<int>(value), 0, 255); }

float Luma(const uint8_t* p) {
    return static_cast<float>(0.29899999499320984 * p[2] + 0.5870000123977661 * p[1] + 0.11400000005960464 * p[0]);
}

int Luminance(const uint8_t* p) {
    auto entry = [](int v, double weight) { return static_cast<int>(static_cast<double>(static_cast<float>(3 * v)) * weight); };
    return entry(p[2], 0.2125) + entry(p[1], 0.7154) + entry(p[0], 0.0721);
}

}  // namespace

void ColorOp(uint8_t* pixels, int pixelCount, int operation) {
    for (int i = 0; i < pixelCount; ++i) {
        uint8_t* p = pixels + i * 3;
        double y = Luma(p);
        int red = Clamp(y + 42.66149868071079 - 0.15835501347899417);
        int blue = Clamp(y - 49.31062585115433 - 0.4340100482010847);
        int green = Clamp(y - 12.138000659644604 - -0.16498501996636428);
        int l = Luminance(p) - 484;
        switch (operation) {
            case 16: for (int k = 0; k < 3; ++k) p[k] = 255 - p[k]; break;
            case 17: p[0] = p[1] = p[2] = (p[0] + p[1] + p[2]) / 3; break;
            case 18: p[0] = p[1] = 255 - blue; p[2] = 255 - red; break;
            case 19: if (l <= 0) p[0] = p[1] = p[2] = 0; break;
            case 20: p[0] = p[1] = p[2] = l > 0 ? l : 0; break;
            case 25: p[0] = blue; p[1] = green; p[2] = red; break;
        }
    }
}

void ScreenBlend(uint8_t* destination, const uint8_t* source, int pixelCount) {
    for (int i = 0; i < pixelCount * 3; ++i) {
        destination[i] = 255 - (((255 - destination[i]) * (255 - source[i])) >> 8);
    }
}

void SmoothUpright(Pixels& frame, int width, int height, int kernel, bool box) {
    cv::Mat buffer(height, width, CV_8UC3, frame.data());
    cv::Mat upright;
    cv::flip(buffer, upright, 0);
    if (box) {
        cv::blur(upright, upright, cv::Size(kernel, kernel), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    } else {
        cv::GaussianBlur(upright, upright, cv::Size(kernel, kernel), 0, 0, cv::BORDER_REPLICATE);
    }
    cv::flip(upright, buffer, 0);
}

void BlurredColorKind(Pixels& frame, int width, int height, int kind) {
    int n = width * height;
    Pixels copy;
    if (kind == 18) {
        ColorOp(frame.data(), n, 18);
        copy = frame;
        ColorOp(frame.data(), n, 19);
        SmoothUpright(frame, width, height, 25, true);
    } else {
        copy = frame;
        ColorOp(frame.data(), n, 18);
        ColorOp(frame.data(), n, 20);
        SmoothUpright(frame, width, height, 5, false);
    }
    ScreenBlend(frame.data(), copy.data(), n);
}

std::vector<int> LensSources(int width, int height, int kind) {
    std::vector<int> sources(width * height);
    double hw = width / 2, hh = height / 2;
    for (int j = 0; j < height; ++j) {
        for (int k = 0; k < width; ++k) {
            double x = k / hw - 1, y = j / hh - 1;
            double r = std::sqrt(x * x + y * y), phi = std::atan2(y, x), rho = 0;
            double sx, sy;
            if (kind == 6) {
                sx = x * std::fabs(x);
                sy = y * std::fabs(y);
            } else {
                if (kind == 3) rho = std::sqrt(r) * std::exp(r / 2) * 0.5;
                if (kind == 4) rho = r * r;
                if (kind == 5) rho = r * std::exp(std::sqrt(r)) * 0.25;
                if (kind == 7) rho = r + r * std::exp(-4 * r * r);
                sx = rho * std::cos(phi);
                sy = rho * std::sin(phi);
            }
            int column = static_cast<int>((sx + 1) * hw), row = static_cast<int>((sy + 1) * hh);
            bool inside = column >= 0 && column < width && row >= 0 && row < height;
            sources[j * width + k] = inside ? row * width + column : j * width + k;
        }
    }
    return sources;
}

// The documented swirl, on the largest centred square (the documentation's H × H square
// when the frame is at least as wide as high).
std::vector<int> WarpSources(int width, int height) {
    std::vector<int> sources(width * height);
    for (int i = 0; i < width * height; ++i) sources[i] = i;
    int n = std::min(width, height), half = n / 2;
    int top = (height - n) / 2, left = (width - n) / 2;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            double a = double(j) / n - 0.5, b = double(i) / n - 0.5, r = std::sqrt(a * a + b * b);
            if (r >= 0.5) continue;
            double theta = std::numbers::pi * std::pow(1 - 2 * r, 6);
            double X = j - half, Y = i - half;
            int dRow = static_cast<int>(X * std::cos(theta) + Y * std::sin(theta) + half - j);
            int dColumn = static_cast<int>(Y * std::cos(theta) - X * std::sin(theta) + half - i);
            sources[(top + j) * width + left + i] = (top + j + dRow) * width + left + i + dColumn;
        }
    }
    return sources;
}

Pixels Gather(const Pixels& frame, const std::vector<int>& sources) {
    Pixels result(frame.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        std::copy_n(&frame[sources[i] * 3], 3, &result[i * 3]);
    }
    return result;
}

Fire::Fire(int width, int height) : width_(width), height_(height), field_(width * height, 0) {
    const uint32_t colors[4] = {0x000000, 0xFF0000, 0xFFCD00, 0xFFFFFF};  // as 0x00RRGGBB
    auto byte = [](uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    auto ramp = [&](int k, int j, int n) {
        uint32_t a = colors[k - 1], b = colors[k];
        uint32_t value = 0;
        for (int shift : {16, 8, 0}) {
            float factor = static_cast<float>(byte(b, shift) - byte(a, shift)) / n;
            value |= static_cast<uint32_t>(static_cast<int>(byte(a, shift) + j * factor)) << shift;
        }
        return value;
    };
    auto steps = [&](int k) {
        int n = 0;
        for (int shift : {16, 8, 0}) n = std::max(n, std::abs(byte(colors[k], shift) - byte(colors[k - 1], shift)));
        return n;
    };
    for (int k = 1; k <= 3; ++k) {
        int n = steps(k);
        for (int j = 0; j < n; ++j) {
            int p = 85 * (k - 1) + static_cast<int>(j * (85.0f / n));
            if (p < 255) palette[p] = ramp(k, j, n);
        }
    }
    for (int p = 0; p < 25; ++p) palette[p] = 0;
    for (int j = 0, n = steps(1); j < n; ++j) palette[25 + static_cast<int>(j * (60.0f / n))] = ramp(1, j, n);
}

void Fire::Step() {
    for (int x = 0; x < width_; ++x) F(0, x) = 0;
    for (int x = 0; x < width_; ++x) {
        if (rand_() % 101 < 8) {
            int r = rand_() % 35;
            for (int c = 0; c <= r && x < width_; ++c) F(0, x++) = 254;
        }
    }
    if (width_ - 2 <= 2) return;
    for (int x = 2; x < width_ - 2; ++x) {
        for (int y = 0; y < height_ - 1; ++y) {
            int sum = F(y, x) + F(y, x - 2) + F(y, x - 1) + F(y, x + 1) + F(y, x + 2) + F(y + 1, x);
            F(y + 1, x) = y == 0 ? sum / 6 : (sum + F(y - 1, x)) / 7;
        }
    }
}

void Fire::Render(Pixels& frame) {
    Step();
    for (int i = 0; i < height_ - 3; ++i) {
        for (int x = 0; x < width_; ++x) {
            uint32_t color = palette[F(i + 3, x)];
            for (int k = 0; k < 3; ++k) {
                double a = ((color >> (8 * k)) & 0xFF) * 0.6;
                uint8_t& byte = frame[(i * width_ + x) * 3 + k];
                if (byte < a) byte = static_cast<uint8_t>(a);
            }
        }
    }
}

}  // namespace model

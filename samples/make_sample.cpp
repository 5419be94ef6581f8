// lm_make_sample OUTPUT.png: draws the project's sample picture, a small
// slightly soft scene (sky, sun, hills, a house, a chequer board and fine
// stripes), so that the sharpen filter has edges and detail to work on.
// Everything is drawn here; no outside picture is used.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "imageio/image_codec.h"
#include "job/message.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;

struct Rgb {
    double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The scene at point (x, y), in pixels, sharp.
Rgb Scene(double x, double y) {
    Rgb c = Mix(Rgb{70, 120, 200}, Rgb{200, 225, 245}, y / 200.0);  // sky
    const double sx = x - 380, sy = y - 70;
    if (sx * sx + sy * sy < 34 * 34) c = Rgb{250, 220, 90};  // sun
    const double hill1 = 210 + 25 * std::sin(x / 60.0);
    const double hill2 = 240 + 18 * std::sin(x / 37.0 + 1.3);
    if (y > hill1) c = Rgb{80, 150, 70};
    if (y > hill2) c = Rgb{55, 120, 50};
    if (x > 60 && x < 170 && y > 170 && y < 260) {  // house
        c = Rgb{210, 180, 150};
        if (x > 85 && x < 115 && y > 190 && y < 220) c = Rgb{90, 140, 200};   // window
        if (x > 130 && x < 155 && y > 215 && y < 260) c = Rgb{120, 70, 40};   // door
    }
    if (y > 120 && y <= 170 && std::fabs(x - 115) < (y - 120) * 1.2) c = Rgb{170, 60, 50};  // roof
    if (x > 230 && x < 330 && y > 30 && y < 130) {  // chequer board
        const int cx = static_cast<int>((x - 230) / 12.5), cy = static_cast<int>((y - 30) / 12.5);
        c = ((cx + cy) % 2 == 0) ? Rgb{30, 30, 30} : Rgb{235, 235, 235};
    }
    if (x > 230 && x < 330 && y > 270 && y < 310) {  // fine stripes, widening to the right
        const double period = 3 + (x - 230) / 20.0;
        c = std::fmod(x - 230, period) < period / 2 ? Rgb{40, 40, 90} : Rgb{230, 230, 200};
    }
    return c;
}

// Writes the picture as an RGB PNG; false (and a message) when it cannot.
bool WritePng(const char* path, const std::vector<uint8_t>& pixels) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "lm_make_sample: cannot create %s\n", path);
        return false;
    }
    ImageHeader header;
    header.width = kWidth;
    header.height = kHeight;
    header.channels = 3;
    OpenedEncoder opened = OpenEncoder(FileFormat::Png, file, header, EncodeOptions{});
    std::unique_ptr<RowEncoder> encoder = std::move(opened.encoder);
    Message error = opened.error;
    bool ok = encoder != nullptr;
    for (int y = 0; ok && y < kHeight; ++y) {
        ok = encoder->WriteRow(&pixels[3 * static_cast<size_t>(y) * kWidth], error);
    }
    ok = ok && encoder->Finish(error);
    encoder.reset();
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = Msg("output-unwritable", {{"why", "cannot close the file"}});
    }
    if (!ok) {
        std::fprintf(stderr, "lm_make_sample: %s: %s\n", path, Render(error, Language::English).c_str());
        std::remove(path);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lm_make_sample OUTPUT.png\n");
        return 1;
    }
    // Four by four samples a pixel, then a small blur, for a soft picture.
    std::vector<Rgb> sharp(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Rgb sum{0, 0, 0};
            for (int j = 0; j < 4; ++j) {
                for (int i = 0; i < 4; ++i) {
                    const Rgb s = Scene(x + (i + 0.5) / 4, y + (j + 0.5) / 4);
                    sum = {sum.r + s.r, sum.g + s.g, sum.b + s.b};
                }
            }
            sharp[static_cast<size_t>(y) * kWidth + x] = {sum.r / 16, sum.g / 16, sum.b / 16};
        }
    }
    std::vector<uint8_t> pixels(3 * static_cast<size_t>(kWidth) * kHeight);
    const int weights[3] = {1, 2, 1};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Rgb sum{0, 0, 0};
            for (int j = -1; j <= 1; ++j) {
                for (int i = -1; i <= 1; ++i) {
                    const int xx = x + i < 0 ? 0 : (x + i >= kWidth ? kWidth - 1 : x + i);
                    const int yy = y + j < 0 ? 0 : (y + j >= kHeight ? kHeight - 1 : y + j);
                    const double w = weights[i + 1] * weights[j + 1] / 16.0;
                    const Rgb s = sharp[static_cast<size_t>(yy) * kWidth + xx];
                    sum = {sum.r + w * s.r, sum.g + w * s.g, sum.b + w * s.b};
                }
            }
            uint8_t* p = &pixels[3 * (static_cast<size_t>(y) * kWidth + x)];
            p[0] = static_cast<uint8_t>(std::lround(sum.r));
            p[1] = static_cast<uint8_t>(std::lround(sum.g));
            p[2] = static_cast<uint8_t>(std::lround(sum.b));
        }
    }
    return WritePng(argv[1], pixels) ? 0 : 1;
}

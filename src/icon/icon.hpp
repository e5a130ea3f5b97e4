#pragma once

// The program's icon: the stored artwork fitted onto a 1024 x 1024 canvas
// once per process, then scaled to whatever size is asked for.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace icon {

// Rows top to bottom, pixels left to right, 4 bytes each (red, green, blue,
// alpha), not premultiplied: rgba.size() == width * height * 4.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// The icon as size x size RGBA bytes. The first call prepares the canvas.
std::vector<uint8_t> pixels(uint32_t size);

// pixels(256) with its dimensions, for the window: made afresh, without
// keeping the canvas that pixels() prepares once and keeps.
Image icon_data();

// Fits an artwork into a 1024 x 1024 canvas the way desktop icons sit on their
// grid: the light or transparent background reachable from the border is cut
// away, the cut edge is cleaned of its light fringe, and the main body (rows
// and columns holding at least 60 % of the fullest one) is scaled to 824
// pixels and centred.
Image mac_icon(const Image& artwork);

// Separable Lanczos-3 resampling (kernel widened when shrinking), filtered in
// premultiplied alpha. Fully transparent results come out as (0, 0, 0, 0).
Image resize_lanczos3(const Image& image, uint32_t width, uint32_t height);

// The stored artwork decoded to RGBA, or nothing when it can't be decoded.
std::optional<Image> artwork();

// The icon drawn without the artwork, for when it can't be decoded.
Image substitute_icon(uint32_t size);

// Writes the image in the format the path's extension names (png, jpg or jpeg,
// bmp, tga; any letter case). False for any other extension and on any error.
// JPEG has no alpha, so it gets the image laid on white.
bool write_image(const std::string& path, const Image& image);
// The same, with the reason it failed (empty on success).
std::string write_image_error(const std::string& path, const Image& image);

}  // namespace icon

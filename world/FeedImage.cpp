#include "world/FeedImage.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

extern "C"
{
#include <jpeglib.h>
#include <jerror.h>
}

// The framework's own PNG and JPEG readers let the codec run on after a fatal
// error in the data (with the system libraries this build uses), which
// crashes on a damaged or cut-short answer. These readers stop at the first
// error instead.

namespace
{
//==============================================================================
// JPEG.

// The codec reports a fatal error by calling error_exit, which must not
// return; it jumps back to the decoding step that is under way.
struct ErrorTrap
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool cutShort = false;
};

[[noreturn]] void leaveOnError (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<ErrorTrap*> (info->err)->jump, 1);
}

// Warnings are only looked at for one thing: data that ends before the
// picture does, which the memory source patches over with an end marker.
void noteWarning (j_common_ptr info, int level)
{
    auto* trap = reinterpret_cast<ErrorTrap*> (info->err);

    if (level < 0 && trap->manager.msg_code == JWRN_JPEG_EOF)
        trap->cutShort = true;
}

void stayQuiet (j_common_ptr) {}

// Everything between a setjmp and the jump back to it is plain data or the
// codec's own state, so that the jump skips no destructor.
bool readHeader (jpeg_decompress_struct& info, ErrorTrap& trap, const unsigned char* data, unsigned long size, int maxImageSide)
{
    if (setjmp (trap.jump) != 0)
        return false;

    jpeg_create_decompress (&info);
    jpeg_mem_src (&info, data, size);

    if (jpeg_read_header (&info, TRUE) != JPEG_HEADER_OK)
        return false;

    // Starting the decompression allocates for the whole picture (a
    // progressive one keeps every coefficient), so the size is judged first.
    if (info.image_width == 0 || info.image_height == 0
        || info.image_width > (JDIMENSION) maxImageSide || info.image_height > (JDIMENSION) maxImageSide)
        return false;

    info.out_color_space = JCS_RGB;
    return jpeg_start_decompress (&info) == TRUE && info.output_components == 3;
}

bool readPixels (jpeg_decompress_struct& info, ErrorTrap& trap, juce::Image::BitmapData& pixels)
{
    if (setjmp (trap.jump) != 0)
        return false;

    JSAMPARRAY row = (*info.mem->alloc_sarray) (reinterpret_cast<j_common_ptr> (&info), JPOOL_IMAGE,
                                                info.output_width * 3, 1);

    while (info.output_scanline < info.output_height)
    {
        const int y = (int) info.output_scanline;

        if (jpeg_read_scanlines (&info, row, 1) != 1)
            return false;

        for (int x = 0; x < (int) info.output_width; ++x)
        {
            const auto* p = row[0] + 3 * x;
            pixels.setPixelColour (x, y, juce::Colour (p[0], p[1], p[2]));
        }
    }

    jpeg_finish_decompress (&info);
    return ! trap.cutShort;
}

juce::Image readJpeg (const unsigned char* data, size_t size, int maxImageSide)
{
    if (size > 0x7fffffff)
        return {};

    jpeg_decompress_struct info {};
    ErrorTrap trap {};
    info.err = jpeg_std_error (&trap.manager);
    trap.manager.error_exit = leaveOnError;
    trap.manager.emit_message = noteWarning;
    trap.manager.output_message = stayQuiet;

    juce::Image image;

    if (readHeader (info, trap, data, (unsigned long) size, maxImageSide)
        && info.output_width > 0 && info.output_height > 0
        && info.output_width <= (JDIMENSION) maxImageSide && info.output_height <= (JDIMENSION) maxImageSide)
    {
        juce::Image decoded (juce::Image::RGB, (int) info.output_width, (int) info.output_height,
                             false, juce::SoftwareImageType());
        bool complete;

        {
            juce::Image::BitmapData pixels (decoded, juce::Image::BitmapData::writeOnly);
            complete = readPixels (info, trap, pixels);
        }

        if (complete)
            image = decoded;
    }

    // Safe on a codec that was never created: the record starts zeroed.
    jpeg_destroy_decompress (&info);
    return image;
}

//==============================================================================
// PNG, through the codec's own guarded reading interface: it catches every
// error itself and gives back failure.
juce::Image readPng (const unsigned char* data, size_t size, int maxImageSide)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;

    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};

    if (png.width == 0 || png.height == 0 || png.width > (png_uint_32) maxImageSide || png.height > (png_uint_32) maxImageSide)
    {
        png_image_free (&png);
        return {};
    }

    // Straight (not premultiplied) colour and alpha, eight bits each.
    png.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> buffer (PNG_IMAGE_SIZE (png));

    if (png_image_finish_read (&png, nullptr, buffer.data(), 0, nullptr) == 0)
    {
        png_image_free (&png);
        return {};
    }

    const int w = (int) png.width, h = (int) png.height;
    juce::Image image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const auto* p = buffer.data() + 4 * ((size_t) y * (size_t) w + (size_t) x);
            pixels.setPixelColour (x, y, juce::Colour (p[0], p[1], p[2], p[3]));
        }
    }

    return image;
}
} // namespace

juce::Image decodeFeedImage (const juce::MemoryBlock& data, int largestSide)
{
    const int maxImageSide = std::max (1, largestSide);
    const auto* bytes = static_cast<const unsigned char*> (data.getData());
    const size_t size = data.getSize();
    static constexpr unsigned char pngSignature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

    if (size <= 4)
        return {};

    if (bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
        return readJpeg (bytes, size, maxImageSide);

    if (size >= sizeof (pngSignature) && std::memcmp (bytes, pngSignature, sizeof (pngSignature)) == 0)
        return readPng (bytes, size, maxImageSide);

    return {};
}

/*
 * Makes images whose pixels lie in memory mapped from the system on Linux, and leaves the rest to
 * JUCE's software image type. Creation works out the byte size, asks for a zeroed mapping and
 * wraps it in a pixel-data object, which owns the mapping and unmaps it when destroyed. Renderers
 * and bitmap readers are pointed straight at the mapped rows. Where the image is small or no
 * mapping is had, an ordinary software image comes back instead, so a caller can't assume which
 * kind it holds.
 */
#include "toolkit/WholePageImageType.h"

#include <cstring>

#if JUCE_LINUX
 #include <sys/mman.h>
#endif

namespace
{
// 2 MiB. It has to stay a power of two, because mapPixels() rounds addresses with a mask built
// from it.
constexpr std::size_t largePage = 2u << 20;

int bytesPerPixel (juce::Image::PixelFormat format)
{
    return format == juce::Image::ARGB ? 4 : (format == juce::Image::RGB ? 3 : 1);
}

// Rows start on four bytes, as the framework's software images' do.
int strideOf (juce::Image::PixelFormat format, int width)
{
    // Adding 3 and clearing the two low bits rounds up: an RGB row of 5 pixels is 15 bytes and
    // takes 16. A width below 1 counts as 1.
    return (bytesPerPixel (format) * juce::jmax (1, width) + 3) & ~3;
}

// Memory mapped for the pixels, zero, on a large page's boundary; null where
// it cannot be had.
void* mapPixels (std::size_t bytes, std::size_t& mappedBytes)
{
   #if JUCE_LINUX
    const auto pageBytes = (std::size_t) 4096;
    // Whole pages, because the same length is later given to munmap(): 1,048,577 bytes become 257
    // pages, 1,052,672 bytes.
    mappedBytes = (bytes + pageBytes - 1) / pageBytes * pageBytes;

    // Room to slide the start onto a large page, the rest given back.
    const auto reserved = mappedBytes + largePage;
    auto* raw = ::mmap (nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    if (raw == MAP_FAILED)
        return nullptr;

    // Rounds up to the next large page; an address already on one stays. With raw at
    // 0x7f0000201000, start is 0x7f0000400000 and head is 0x1ff000. The head is less than
    // largePage, so the pixels still fit in what was reserved.
    const auto start = (reinterpret_cast<std::uintptr_t> (raw) + largePage - 1) & ~(std::uintptr_t) (largePage - 1);
    const auto head = start - reinterpret_cast<std::uintptr_t> (raw);

    // munmap() refuses a length of zero, so a start that needed no sliding skips this.
    if (head > 0)
        ::munmap (raw, head);

    if (const auto tail = reserved - head - mappedBytes; tail > 0)
        ::munmap (reinterpret_cast<char*> (start + mappedBytes), tail);

    auto* pixels = reinterpret_cast<void*> (start);

   #if defined (MADV_HUGEPAGE)
    ::madvise (pixels, mappedBytes, MADV_HUGEPAGE);
   #endif
   #if defined (MADV_POPULATE_WRITE)
    ::madvise (pixels, mappedBytes, MADV_POPULATE_WRITE); // (where it fails, each page is faulted in at its first touch)
   #endif

    return pixels;
   #else
    juce::ignoreUnused (bytes);
    // Null sends create() on to the software image type.
    mappedBytes = 0;
    return nullptr;
   #endif
}

void unmapPixels (void* pixels, std::size_t mappedBytes)
{
   #if JUCE_LINUX
    ::munmap (pixels, mappedBytes);
   #else
    juce::ignoreUnused (pixels, mappedBytes);
   #endif
}

// Takes over the mapping it is given, so the pointer and the byte count must be those mapPixels()
// returned together.
class WholePagePixelData : public juce::ImagePixelData
{
public:
    WholePagePixelData (juce::Image::PixelFormat format, int w, int h, void* mapped, std::size_t bytes)
        : juce::ImagePixelData (format, w, h), pixels (static_cast<juce::uint8*> (mapped)), mappedBytes (bytes),
          pixelStride (bytesPerPixel (format)), lineStride (strideOf (format, w))
    {
    }

    ~WholePagePixelData() override { unmapPixels (pixels, mappedBytes); }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        // The context is about to write to the pixels, so listeners hear of the change beforehand.
        sendDataChangeMessage();
        // The image handed to the renderer holds a reference to this object, which keeps the
        // pixels mapped while the context lives.
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (juce::ImagePixelData::Ptr (this)));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        const auto offset = (std::size_t) x * (std::size_t) pixelStride + (std::size_t) y * (std::size_t) lineStride;
        bitmap.data = pixels + offset;
        // What is left of the image from the first pixel on: at x 0, row 2 of 10 rows with a
        // stride of 400, that is 3200 bytes.
        bitmap.size = (std::size_t) height * (std::size_t) lineStride - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = pixelStride;

        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    juce::ImagePixelData::Ptr clone() override
    {
        // Not cleared, since the loop writes the pixels of each row. The copy may be of either
        // kind, so its rows are found through BitmapData and copied one by one, without relying on
        // equal strides.
        auto copy = WholePageImageType().create (pixelFormat, width, height, false);
        juce::Image target (copy);
        const juce::Image self (juce::ImagePixelData::Ptr (this));
        const juce::Image::BitmapData from (self, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to (target, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (std::size_t) (width * pixelStride));

        return copy;
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<WholePageImageType>(); }

private:
    juce::uint8* const pixels;
    const std::size_t mappedBytes;
    const int pixelStride, lineStride;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WholePagePixelData)
};
} // namespace

juce::ImagePixelData::Ptr WholePageImageType::create (juce::Image::PixelFormat format, int width, int height, bool clearImage) const
{
    // An ARGB image of 512 by 512 is 1,048,576 bytes, just enough to be mapped; one row less and
    // it is not.
    const auto bytes = (std::size_t) strideOf (format, width) * (std::size_t) juce::jmax (1, height);

    if (bytes >= smallestBytes)
    {
        std::size_t mapped = 0;

        // (New mapped memory is zero: clear already.)
        if (auto* pixels = mapPixels (bytes, mapped))
            return juce::ImagePixelData::Ptr (new WholePagePixelData (format, juce::jmax (1, width), juce::jmax (1, height), pixels, mapped));
    }

    return juce::SoftwareImageType().create (format, width, height, clearImage);
}

int WholePageImageType::getTypeID() const
{
    return 0x77706974; // one of its own, not the framework's software images' 2
}

juce::Image WholePageImageType::make (juce::Image::PixelFormat format, int width, int height)
{
    return juce::Image (WholePageImageType().create (format, width, height, true));
}

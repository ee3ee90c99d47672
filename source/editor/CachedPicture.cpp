#include "CachedPicture.h"

namespace ombrelo
{
const juce::Image& CachedPicture::at (int width, int height, const Painter& paint)
{
    if (width <= 0 || height <= 0)
    {
        image = {};
        return image;
    }

    if (!image.isValid() || image.getWidth() != width || image.getHeight() != height)
    {
        // ARGB like a window's back buffer, so the pixels come out as if drawn there.
        image = juce::Image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        paint (g);
    }
    return image;
}
} // namespace ombrelo

#if defined(__linux__)
 // The framework's own X window system and its Xlib bindings.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "targets/standalone/WindowFrame.h"

juce::BorderSize<int> WindowFrame::Reading::decoration() const
{
    return { window.getY() - frame.getY(), window.getX() - frame.getX(),
             frame.getBottom() - window.getBottom(), frame.getRight() - window.getRight() };
}

#if defined(__linux__)
namespace
{
// A rectangle of the screen's pixels in the component's screen coordinates.
juce::Rectangle<int> toLogical (juce::Rectangle<int> physical, double scale)
{
    return (physical.toDouble() / scale).getSmallestIntegerContainer();
}
} // namespace

std::optional<WindowFrame::Reading> WindowFrame::read (juce::Component& topLevel)
{
    auto* peer = topLevel.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return std::nullopt;

    auto* display = windowSystem->getDisplay();
    auto* x11 = juce::X11Symbols::getInstance();
    const auto handle = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());
    const auto scale = peer->getPlatformScaleFactor() * juce::Desktop::getInstance().getGlobalScaleFactor();

    juce::XWindowSystemUtilities::ScopedXLock lock;

    // An area of a window on the screen: its size and where its top-left
    // pixel lies on the root.
    const auto areaOf = [&] (::Window w, ::Window root) -> std::optional<juce::Rectangle<int>>
    {
        ::Window geometryRoot = 0, child = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        if (! x11->xGetGeometry (display, (::Drawable) w, &geometryRoot, &x, &y, &width, &height, &border, &depth))
            return std::nullopt;
        if (! x11->xTranslateCoordinates (display, w, root, 0, 0, &x, &y, &child))
            return std::nullopt;
        // A window's border lies outside its area; the frame's counts as frame.
        return juce::Rectangle<int> (x - (int) border, y - (int) border, (int) (width + 2 * border), (int) (height + 2 * border));
    };

    // Up the parents to the one whose parent is the root.
    ::Window root = 0, outermost = handle;
    for (::Window w = handle;;)
    {
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (! x11->xQueryTree (display, w, &root, &parent, &children, &count))
            return std::nullopt;
        if (children != nullptr)
            x11->xFree (children);
        if (parent == 0 || parent == root)
            break;
        outermost = w = parent;
    }

    XWindowAttributes attributes {};
    const auto window = areaOf (handle, root);
    const auto frame = outermost == handle ? window : areaOf (outermost, root);
    if (! window || ! frame || ! x11->xGetWindowAttributes (display, handle, &attributes))
        return std::nullopt;

    Reading reading;
    reading.viewable = attributes.map_state == IsViewable;
    // The program's own window counts without the X border the framework
    // never gives it.
    reading.window = toLogical (window->reduced ((int) attributes.border_width), scale);
    reading.frame = toLogical (*frame, scale);
    return reading;
}
#else
std::optional<WindowFrame::Reading> WindowFrame::read (juce::Component&)
{
    return std::nullopt;
}
#endif

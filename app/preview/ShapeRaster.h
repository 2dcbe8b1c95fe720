#pragma once

#include <shapefil.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <atomic>
#include <initializer_list>
#include <vector>

#include "preview/PreviewView.h"

namespace korvel {

class ShapeSketch;

// The colours of a preview: areas (polygons, multipatches) filled lightly with an
// outline, lines in the outline's colour, points as dots, on white.
inline const QColor kPreviewBackground(255, 255, 255);
inline const QColor kAreaFill(198, 219, 239);
inline const QColor kOutline(33, 102, 172);
inline const QColor kPointColour(203, 24, 29);

// Draws shapes into an image at a view, without antialiasing (crisp pixels). A
// shape smaller than a pixel is one pixel, set directly: a set of a million tiny
// polygons costs little more than reading it.
class ShapeRaster {
public:
    ShapeRaster(QImage& image, const PreviewView& view);
    ~ShapeRaster();
    ShapeRaster(const ShapeRaster&) = delete;
    ShapeRaster& operator=(const ShapeRaster&) = delete;

    // An image for a view, with the background, at the device pixel ratio `dpr`.
    static QImage Blank(const PreviewView& view, double dpr);

    // A record, at full precision; null and empty records draw nothing.
    void draw(const SHPObject& record);
    // The bounded copy of a set; false when one of `interrupts` was set meanwhile.
    bool draw(const ShapeSketch& sketch, std::initializer_list<const std::atomic<bool>*> interrupts = {});

    // Lets go of the image (another may then read it), and takes it again.
    void pause();
    void resume();

private:
    enum class Kind { Area, Line, Points };
    // `parts_` holds the shape in pixels; drawn as `kind`.
    void drawParts(Kind kind);
    void setPixel(QPointF p, QRgb colour);
    void dot(QPointF p);

    QImage& image_;
    PreviewView view_;
    QPainter painter_;
    QRectF bounds_; // the image, in device pixels, with a margin for dots
    int dotRadius_;
    std::vector<QPolygonF> parts_;
};

} // namespace korvel

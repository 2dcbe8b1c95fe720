/*
 * Shows one set of shapes by painting the latest image from a background reader, placed where the
 * current centre and scale put it. The wheel, drags and keys change view_ through fit(), zoom()
 * and pan(), and askView() then hands the new view to the reader and repaints with the image at
 * hand. None of this moves the view until the reader's opened signal has brought the set's extent.
 * Each open() starts over with a new reader and a new generation_, which the signal handlers
 * compare with their own before touching any state.
 */
#include "preview/PreviewCanvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "preview/PreviewReader.h"
#include "preview/ShapeRaster.h"

namespace korvel {

namespace {

// "m" when the coordinate system's unit is the metre, "°" for degrees, else none.
QString UnitOf(const SetFacts& facts) {
    if (facts.geographic)
        return QStringLiteral("°");
    if (!facts.hasCoordinateSystem)
        return {};
    const QString text = QString::fromUtf8(facts.coordinateSystemText.c_str()).toLower();
    // A projected system's text also holds the degree unit of the geographic system nested in it;
    // its own linear unit comes after that, so the last one counts.
    const qsizetype unit = text.lastIndexOf(QStringLiteral("unit["));
    if (unit >= 0) {
        const QString name = text.mid(unit + 5, 12);
        if (name.startsWith(QStringLiteral("\"metre\"")) || name.startsWith(QStringLiteral("\"meter\"")))
            return QStringLiteral(" m");
    }
    return {};
}

} // namespace

PreviewCanvas::PreviewCanvas(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 150);
    // Qt no longer clears the widget before a paint, so paintEvent() has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("図形"));
    setAccessibleDescription(QStringLiteral("マウスホイールで拡大・縮小、ドラッグで移動、F キーで全体表示"));
}

// Defined here because the header only declares PreviewReader, and unique_ptr needs the full type
// to delete it. Destroying the readers joins their threads, so this can wait.
PreviewCanvas::~PreviewCanvas() = default;

// Rounded to whole device pixels, 333 wide at a ratio of 1.5 giving 500, and at least 1 by 1 so
// that an image can be made for it.
QSize PreviewCanvas::deviceSize() const {
    const double dpr = devicePixelRatioF();
    return QSize(std::max(1, static_cast<int>(std::lround(width() * dpr))),
                 std::max(1, static_cast<int>(std::lround(height() * dpr))));
}

void PreviewCanvas::open(const std::string& baseName) {
    // The reader of the set shown before stops on its own thread; this one never
    // waits for it (it may be waiting for another run's commit). Its last signals,
    // queued already, are of another generation and go unheeded.
    if (reader_) {
        reader_->stop();
        disconnect(reader_.get(), nullptr, this, nullptr);
        retired_.push_back(std::move(reader_));
    }
    // Deleting a reader joins its thread, so only those whose thread has ended are dropped; the
    // others stay for a later open().
    std::erase_if(retired_, [](const std::unique_ptr<PreviewReader>& r) { return r->hasEnded(); });
    const std::uint64_t generation = ++generation_;
    baseName_ = baseName;
    haveFacts_ = false;
    fitted_ = true;
    drawn_ = false;
    failure_.clear();
    image_ = QImage();
    imageComplete_ = false;
    view_ = PreviewView();
    view_.size = deviceSize();
    update();
    if (baseName.empty())
        return;
    reader_ = std::make_unique<PreviewReader>(baseName, view_.size, devicePixelRatioF());
    connect(reader_.get(), &PreviewReader::opened, this, [this, generation](const SetFacts& facts) {
        if (generation != generation_)
            return;
        facts_ = facts;
        haveFacts_ = true;
        // Fitted to the size of now, since the canvas may have been resized after the reader was
        // given its size.
        view_ = PreviewView::Fit(facts_, deviceSize());
        askView();
        emit opened(facts);
    });
    connect(reader_.get(), &PreviewReader::drawn, this,
            [this, generation](const QImage& image, const PreviewView& view, bool complete) {
                if (generation != generation_)
                    return;
                image_ = image;
                imageView_ = view;
                imageComplete_ = complete;
                update();
                emit imageShown();
            });
    connect(reader_.get(), &PreviewReader::finished, this, [this, generation](const SetFacts& facts) {
        if (generation != generation_)
            return;
        facts_ = facts;
        drawn_ = true;
        emit finished(facts);
    });
    connect(reader_.get(), &PreviewReader::failed, this, [this, generation](const QStringList& lines) {
        if (generation != generation_)
            return;
        failure_ = lines;
        update();
        emit failed(lines);
    });
    reader_->start();
}

void PreviewCanvas::askView() {
    if (reader_ && haveFacts_)
        reader_->setView(view_, devicePixelRatioF());
    update();
}

void PreviewCanvas::fit() {
    if (!haveFacts_)
        return;
    fitted_ = true;
    view_ = PreviewView::Fit(facts_, deviceSize());
    askView();
}

// Keeps the data point under `around` in place: it is read at the old scale, then the centre is
// put back at the same pixel distance from it at the new one. With a point 100 device pixels right
// of the middle and xFactor 1, going from scale 2 to 4 shrinks that distance from 50 units to 25,
// so the centre moves 25 units right.
void PreviewCanvas::zoom(double factor, QPointF around) {
    if (!haveFacts_)
        return;
    const double dpr = devicePixelRatioF();
    const QPointF at = around * dpr;
    const QPointF data = view_.toData(at);
    // From a thousandth of the whole set to a millionfold of it.
    const double fitScale = PreviewView::Fit(facts_, deviceSize()).scale;
    view_.scale = std::clamp(view_.scale * factor, fitScale / 1000, fitScale * 1e6);
    view_.centerX = data.x() - (at.x() - view_.size.width() / 2.0) / (view_.scale * view_.xFactor);
    // The sign differs from the X line because pixels count downwards while Y grows upwards.
    view_.centerY = data.y() + (at.y() - view_.size.height() / 2.0) / view_.scale;
    fitted_ = false;
    askView();
}

// The drawing follows `by`, so the centre goes the other way: 30 to the right at a ratio of 2,
// scale 10 and xFactor 1 lowers centerX by 6.
void PreviewCanvas::pan(QPointF by) {
    if (!haveFacts_)
        return;
    const double dpr = devicePixelRatioF();
    view_.centerX -= by.x() * dpr / (view_.scale * view_.xFactor);
    view_.centerY += by.y() * dpr / view_.scale;
    fitted_ = false;
    askView();
}

void PreviewCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!haveFacts_) {
        view_.size = deviceSize();
        return;
    }
    if (fitted_) {
        view_ = PreviewView::Fit(facts_, deviceSize());
    } else {
        // A zoomed or panned view keeps its centre and scale; only the amount of data in sight
        // changes.
        view_.size = deviceSize();
    }
    askView();
}

void PreviewCanvas::wheelEvent(QWheelEvent* event) {
    // One notch of a common wheel is 120. Finer wheels send parts of it, and the power makes two
    // half steps zoom as much as one whole step.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoom(std::pow(1.25, steps), event->position());
    event->accept();
}

void PreviewCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    dragging_ = true;
    dragFrom_ = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void PreviewCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_)
        return QWidget::mouseMoveEvent(event);
    const QPointF now = event->position();
    pan(now - dragFrom_);
    // Moved along with the pointer, so each pan covers just the distance since the last event.
    dragFrom_ = now;
}

void PreviewCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_)
        return QWidget::mouseReleaseEvent(event);
    dragging_ = false;
    unsetCursor();
}

void PreviewCanvas::keyPressEvent(QKeyEvent* event) {
    const QPointF middle(width() / 2.0, height() / 2.0);
    switch (event->key()) {
    case Qt::Key_F:
    case Qt::Key_Home:
        fit();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoom(1.25, middle);
        break;
    case Qt::Key_Minus:
        zoom(1 / 1.25, middle);
        break;
    case Qt::Key_Left:
        // The drawing moves right, which brings what lies to the left into sight; the other arrows
        // work alike.
        pan(QPointF(width() / 10.0, 0));
        break;
    case Qt::Key_Right:
        pan(QPointF(-width() / 10.0, 0));
        break;
    case Qt::Key_Up:
        pan(QPointF(0, height() / 10.0));
        break;
    case Qt::Key_Down:
        pan(QPointF(0, -height() / 10.0));
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Needs a view with a positive scale, so callers check haveFacts_ first. For a width of 600 at
// ratio 1 and scale 0.25, a pixel is 4 units and 480 are wanted: the power is 100, 200 still fits
// and 500 does not, so the bar is 200 units and 50 pixels long.
std::pair<double, double> PreviewCanvas::scaleBar() const {
    // A round length (1, 2 or 5 times a power of ten) of about a fifth of the width.
    const double perPixel = devicePixelRatioF() / view_.scale; // units per canvas pixel
    const double wanted = std::max(40.0, width() / 5.0) * perPixel;
    const double power = std::pow(10.0, std::floor(std::log10(wanted)));
    double length = power;
    // The step of 10 matters only when rounding in log10 puts the power one too low.
    for (const double step : {2.0, 5.0, 10.0})
        if (power * step <= wanted)
            length = power * step;
    return {length, length / perPixel};
}

QString PreviewCanvas::scaleText() const {
    if (!haveFacts_)
        return {};
    const double length = scaleBar().first;
    return QString::number(length, 'g', 6) + UnitOf(facts_);
}

void PreviewCanvas::paintEvent(QPaintEvent*) {
    const auto start = std::chrono::steady_clock::now();
    QPainter painter(this);
    painter.fillRect(rect(), kPreviewBackground);
    if (!image_.isNull() && imageView_.scale > 0) {
        // The image where it belongs in the current view, moved and scaled until
        // the one drawn for this view arrives.
        const double dpr = devicePixelRatioF();
        // An image drawn at scale 2 is stretched twofold in a view at scale 4. Its top left corner
        // goes through its own view to data, then through the current view to pixels; dividing by
        // dpr gives the painter's coordinates.
        const double k = view_.scale / imageView_.scale;
        const QPointF origin =
            view_.toPixel(imageView_.toData(QPointF(0, 0)).x(), imageView_.toData(QPointF(0, 0)).y());
        const QRectF target(origin / dpr, QSizeF(image_.width() * k / dpr, image_.height() * k / dpr));
        painter.drawImage(target, image_, QRectF(0, 0, image_.width(), image_.height()));
    }
    painter.setPen(palette().color(QPalette::WindowText));
    // A failure takes precedence even if the set had opened. With no set at all, only the
    // background is painted.
    if (!failure_.isEmpty()) {
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, failure_.join(u'\n'));
    } else if (!haveFacts_ && !baseName_.empty()) {
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("読み込み中…"));
    } else if (haveFacts_) {
        const auto [length, pixels] = scaleBar();
        const QString text = scaleText();
        const QFontMetrics metrics(font());
        const int x = 10;
        const int y = height() - 10;
        const QRect textBox(x, y - 6 - metrics.height(), std::max<int>(metrics.horizontalAdvance(text), pixels) + 8,
                            metrics.height());
        painter.fillRect(
            QRectF(x - 3, textBox.top() - 2, std::max<double>(pixels, textBox.width()) + 6, y + 4 - textBox.top() + 2),
            QColor(255, 255, 255, 200));
        // Black rather than the palette's colour, because the backing just painted is white under
        // any theme.
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(QPointF(x, y), QPointF(x + pixels, y));
        painter.drawLine(QPointF(x, y - 4), QPointF(x, y));
        painter.drawLine(QPointF(x + pixels, y - 4), QPointF(x + pixels, y));
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignBottom, text);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    // The maximum over the canvas's whole life; open() does not reset it.
    longestPaint_ = std::max(longestPaint_, std::chrono::duration_cast<std::chrono::nanoseconds>(took));
}

} // namespace korvel

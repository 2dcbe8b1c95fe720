// The preview (プレビュー): each kind of shape drawn where it belongs, a set read
// and drawn off the window's thread with its facts beside it, zoom and pan, and
// the main window's ways in, a conversion's target beside its source.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QWheelEvent>

#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

#include "Fixtures.h"
#include "WindowTest.h"
#include "batch/BatchBox.h"
#include "batch/BatchModel.h"
#include "platform/Platform.h"
#include "preview/PreviewCanvas.h"
#include "preview/PreviewWindow.h"
#include "preview/ShapeRaster.h"
#include "preview/ShapeSketch.h"

using korvel::PreviewCanvas;
using korvel::PreviewPane;
using korvel::PreviewView;
using korvel::PreviewWindow;
using korvel::ShapeRaster;
namespace kt = korvel::test;

namespace window_test {

namespace {

kt::Shape Ring(int type, std::vector<double> x, std::vector<double> y, std::vector<int> starts = {0}) {
    kt::Shape s;
    s.type = type;
    s.partStarts = std::move(starts);
    s.x = std::move(x);
    s.y = std::move(y);
    if (kt::FormatHasZ(type) || kt::FormatHasM(type)) {
        s.z.assign(s.x.size(), 1);
        s.m.assign(s.x.size(), 0);
    }
    if (type == SHPT_MULTIPATCH)
        s.partTypes.assign(s.partStarts.size(), SHPP_RING);
    return s;
}

// A square of `side` at (x, y), closed, clockwise as an outer ring is.
kt::Shape Square(int type, double x, double y, double side) {
    return Ring(type, {x, x, x + side, x + side, x}, {y, y + side, y + side, y, y});
}

QRgb At(const QImage& image, const PreviewView& view, double x, double y) {
    const QPointF p = view.toPixel(x, y);
    return image.pixel(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
}

QString Colour(QRgb c) { return QColor(c).name(); }

// The colour is at (x, y), or at a pixel next to it: how a one-pixel edge rounds
// is the painter's business.
bool Near(const QImage& image, const PreviewView& view, double x, double y, const QColor& colour) {
    const QPointF p = view.toPixel(x, y);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint at(static_cast<int>(std::floor(p.x())) + dx, static_cast<int>(std::floor(p.y())) + dy);
            if (image.rect().contains(at) && image.pixel(at) == colour.rgb())
                return true;
        }
    return false;
}

// Waits until the canvas has read and drawn its whole set.
bool Drawn(PreviewCanvas* canvas) {
    if (QTest::qWaitFor([&] { return canvas->isDrawn() && !canvas->image().isNull(); }, 10000))
        return true;
    qWarning("not drawn: read to the end %d, an image %d, failed %d", canvas->isDrawn(), !canvas->image().isNull(),
             canvas->hasFailed());
    return false;
}

// Waits for the image drawn whole at the canvas's current view.
bool ShowsItsView(PreviewCanvas* canvas) {
    return QTest::qWaitFor([&] { return canvas->isSharp(); }, 10000);
}

} // namespace

class PreviewTest final : public WindowTest {
    Q_OBJECT

private slots:
    void kindsAreDrawnWhereTheyAre_data();
    void kindsAreDrawnWhereTheyAre();
    void pointsAreDotsAtTheirPlaces();
    void verticesWithoutAPlaceAreLeftOut();
    void aSetIsReadAndDrawnWithItsFacts();
    void aGeographicSetIsNotSquashed();
    void zoomKeepsThePointUnderThePointer();
    void zoomedInFarTheFileIsDrawnAgain();
    void aSetThatCannotBeOpenedSaysWhy();
    void aLongNameIsCutToItsPane();
    void sizesAreWrittenAsTheBatchBoxWritesThem_data();
    void sizesAreWrittenAsTheBatchBoxWritesThem();
    void anotherSetOpenedOutranksTheOneBefore();
    void theMainWindowShowsItsSourceAndThenTheTarget();
    void theBatchBoxShowsTheSelectedRow();

private:
    std::string base(const QString& name) const { return korvel::ToFileName(path(name)); }
};

void PreviewTest::kindsAreDrawnWhereTheyAre_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("inside"); // the middle of the square (50, 50)
    QTest::addColumn<QString>("edge");   // on its left side (0, 50)
    QTest::addColumn<QString>("hole");   // (80, 80): inside a hole where there is one
    const QString fill = Colour(korvel::kAreaFill.rgb()), outline = Colour(korvel::kOutline.rgb()),
                  background = Colour(korvel::kPreviewBackground.rgb());
    for (const int type : {SHPT_POLYGON, SHPT_POLYGONZ, SHPT_POLYGONM, SHPT_MULTIPATCH})
        QTest::addRow("area %d", type) << type << fill << outline << background;
    for (const int type : {SHPT_ARC, SHPT_ARCZ, SHPT_ARCM})
        QTest::addRow("line %d", type) << type << background << outline << background;
}

void PreviewTest::kindsAreDrawnWhereTheyAre() {
    QFETCH(int, type);
    QFETCH(QString, inside);
    QFETCH(QString, edge);
    QFETCH(QString, hole);
    // An outer square 0..100 with a hole 70..90: areas fill around the hole; lines
    // draw both rings and fill nothing.
    const kt::Shape shape =
        Ring(type, {0, 0, 100, 100, 0, 70, 90, 90, 70, 70}, {0, 100, 100, 0, 0, 70, 70, 90, 90, 70}, {0, 5});
    const PreviewView view = PreviewView::Fit(-10, -10, 110, 110, 1, QSize(240, 240));
    QImage image = ShapeRaster::Blank(view, 1);
    {
        ShapeRaster raster(image, view);
        raster.draw(*kt::MakeObject(shape));
    }
    QCOMPARE(Colour(At(image, view, 50, 50)), inside);
    QVERIFY(Near(image, view, 0, 50, QColor(edge)));
    QVERIFY(Near(image, view, 70, 80, korvel::kOutline)); // the hole's own edge
    QCOMPARE(Colour(At(image, view, 80, 80)), hole);
    QCOMPARE(Colour(At(image, view, -5, 50)), Colour(korvel::kPreviewBackground.rgb()));
}

void PreviewTest::pointsAreDotsAtTheirPlaces() {
    const PreviewView view = PreviewView::Fit(0, 0, 100, 100, 1, QSize(200, 200));
    for (const double dpr : {1.0, 2.0}) {
        QImage image = ShapeRaster::Blank(view, dpr);
        {
            ShapeRaster raster(image, view);
            raster.draw(*kt::MakeObject(kt::PointShape(SHPT_POINTZ, 5))); // at (5.25, 9.5)
            kt::Shape many;
            many.type = SHPT_MULTIPOINT;
            many.x = {100, 30};
            many.y = {100, 70};
            raster.draw(*kt::MakeObject(many));
        }
        const QColor dot = korvel::kPointColour;
        QVERIFY(Near(image, view, 5.25, 9.5, dot));
        QVERIFY(Near(image, view, 100, 100, dot));
        QVERIFY(Near(image, view, 30, 70, dot));
        QCOMPARE(Colour(At(image, view, 30, 70)), dot.name());
        QCOMPARE(Colour(At(image, view, 50, 50)), Colour(korvel::kPreviewBackground.rgb()));
        QCOMPARE(Colour(At(image, view, 30, 30)), Colour(korvel::kPreviewBackground.rgb()));
    }
}

// Broken records carry NaN, infinities or 1e63 (seen in sets written by other
// tools): they are left out, and the rest is drawn as it is. The sanitizer build
// catches a cast of such a coordinate to a pixel.
void PreviewTest::verticesWithoutAPlaceAreLeftOut() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const PreviewView view = PreviewView::Fit(0, 0, 100, 100, 1, QSize(200, 200));
    QImage image = ShapeRaster::Blank(view, 1);
    {
        ShapeRaster raster(image, view);
        kt::Shape points;
        points.type = SHPT_MULTIPOINT;
        points.x = {nan, 4e63, inf, 30};
        points.y = {10, -4e63, 10, 70};
        raster.draw(*kt::MakeObject(points));
        for (const int type : {SHPT_ARC, SHPT_POLYGON, SHPT_MULTIPATCH}) {
            kt::Shape broken = Ring(type, {nan, 4e63, 10, 20, -inf}, {10, 4e63, 10, nan, 20});
            raster.draw(*kt::MakeObject(broken));
        }
        raster.draw(*kt::MakeObject(Square(SHPT_POLYGON, 60, 60, 30)));
        korvel::ShapeSketch sketch(0, 0, 100, 100);
        sketch.add(*kt::MakeObject(Ring(SHPT_POLYGON, {nan, 4e63, 10, 90, 90}, {10, 4e63, 10, 10, 90})));
        raster.draw(sketch);
    }
    QVERIFY(Near(image, view, 30, 70, korvel::kPointColour));
    QCOMPARE(Colour(At(image, view, 75, 75)), Colour(korvel::kAreaFill.rgb()));
    // The copy's ring is the triangle of its three good vertices, nothing beyond.
    QCOMPARE(Colour(At(image, view, 60, 30)), Colour(korvel::kAreaFill.rgb()));
    QCOMPARE(Colour(At(image, view, 20, 50)), Colour(korvel::kPreviewBackground.rgb()));
}

void PreviewTest::aSetIsReadAndDrawnWithItsFacts() {
    // Two squares and a null record, JGD2011 plane coordinates, Shift-JIS table.
    kt::WriteShapes(base("区画"), SHPT_POLYGONZ,
                    {Square(SHPT_POLYGONZ, 1000, 2000, 100), kt::NullShape(), Square(SHPT_POLYGONZ, 1300, 2000, 100)});
    kt::WriteBytes(base("区画") + ".dbf", std::string(100, ' '));
    kt::WriteBytes(base("区画") + ".prj",
                   "PROJCS[\"JGD2011 / Japan Plane Rectangular CS IX\",GEOGCS[\"JGD2011\"],UNIT[\"metre\",1]]");
    kt::WriteBytes(base("区画") + ".cpg", "932");
    PreviewWindow window;
    window.showSet(path("区画"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PreviewCanvas* canvas = window.sourcePane()->canvas();
    QVERIFY(Drawn(canvas));
    QVERIFY(ShowsItsView(canvas));
    const QImage image = canvas->image();
    const PreviewView view = canvas->imageView();
    // One image pixel to a device pixel, at whatever scale the screen has (the
    // suite runs again at 150 % and 200 %): crisp, never scaled up.
    const double dpr = canvas->devicePixelRatioF();
    QCOMPARE(image.size(), QSize(qRound(canvas->width() * dpr), qRound(canvas->height() * dpr)));
    QCOMPARE(image.devicePixelRatio(), dpr);
    QCOMPARE(Colour(At(image, view, 1050, 2050)), Colour(korvel::kAreaFill.rgb()));
    QCOMPARE(Colour(At(image, view, 1350, 2050)), Colour(korvel::kAreaFill.rgb()));
    QCOMPARE(Colour(At(image, view, 1200, 2050)), Colour(korvel::kPreviewBackground.rgb())); // between them
    QVERIFY(Near(image, view, 1000, 2050, korvel::kOutline));
    // Fitted: both squares in sight with a margin.
    QVERIFY(QRectF(QPointF(0, 0), QSizeF(view.size)).contains(view.toPixel(1000, 2000)));
    QVERIFY(QRectF(QPointF(0, 0), QSizeF(view.size)).contains(view.toPixel(1400, 2100)));

    const QString facts = window.sourcePane()->factsText();
    for (const QString& expected :
         {QStringLiteral("タイプ: SHPT_POLYGONZ（ポリゴン・Z値）"), QStringLiteral("レコード数: 3件（うち NULL 1件）"),
          QStringLiteral("範囲 X: 1000 ～ 1400"), QStringLiteral("範囲 Y: 2000 ～ 2100"),
          QStringLiteral("範囲 Z: 1 ～ 1"), QStringLiteral("座標系: JGD2011 / Japan Plane Rectangular CS IX"),
          QStringLiteral("コードページ: 932（シフトJIS）"), QStringLiteral("属性: あり（.dbf）"),
          QStringLiteral(".dbf  100 バイト")})
        QVERIFY2(facts.contains(expected), qPrintable(facts + "\n-- lacks: " + expected));
    QVERIFY2(!facts.contains(QStringLiteral("範囲 M")) || facts.contains(QStringLiteral("範囲 M: ")),
             qPrintable(facts));
    // The WKT itself is the name's tooltip.
    auto* system = window.sourcePane()->findChild<QLabel*>(QString(), Qt::FindChildrenRecursively);
    QVERIFY(system);
    bool tooltip = false;
    for (QLabel* label : window.sourcePane()->findChildren<QLabel*>())
        if (label->accessibleName() == QStringLiteral("座標系"))
            tooltip = label->toolTip().startsWith(QStringLiteral("PROJCS[\"JGD2011"));
    QVERIFY(tooltip);
    QCOMPARE(canvas->scaleText().right(2), QStringLiteral(" m"));
}

void PreviewTest::aGeographicSetIsNotSquashed() {
    // One degree by one degree around 35°N: drawn cos(35°) as wide as it is high.
    kt::WriteShapes(base("geo"), SHPT_POLYGON, {Square(SHPT_POLYGON, 139, 34.5, 1)});
    kt::WriteBytes(base("geo") + ".prj", "GEOGCS[\"GCS_JGD_2011\",DATUM[\"D_JGD_2011\"]]");
    PreviewWindow window;
    window.showSet(path("geo"));
    window.show();
    PreviewCanvas* canvas = window.sourcePane()->canvas();
    QVERIFY(Drawn(canvas));
    QVERIFY(ShowsItsView(canvas));
    const QImage image = canvas->image();
    QRect filled;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == korvel::kAreaFill.rgb())
                filled |= QRect(x, y, 1, 1);
    QVERIFY(filled.height() > 50);
    const double ratio = double(filled.width() + 2) / double(filled.height() + 2);
    QVERIFY2(std::abs(ratio - std::cos(35 * std::numbers::pi / 180)) < 0.03, qPrintable(QString::number(ratio)));
    QCOMPARE(canvas->scaleText().right(1), QStringLiteral("°"));
}

void PreviewTest::zoomKeepsThePointUnderThePointer() {
    kt::WriteShapes(base("one"), SHPT_POLYGON, {Square(SHPT_POLYGON, 0, 0, 100)});
    PreviewWindow window;
    window.showSet(path("one"));
    window.show();
    PreviewCanvas* canvas = window.sourcePane()->canvas();
    QVERIFY(Drawn(canvas));
    const PreviewView before = canvas->view();
    const QPointF pointer(canvas->width() * 0.3, canvas->height() * 0.6);
    const QPointF under = before.toData(pointer * canvas->devicePixelRatioF());
    QWheelEvent wheel(pointer, canvas->mapToGlobal(pointer), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
    const PreviewView after = canvas->view();
    QCOMPARE(after.scale, before.scale * 1.25 * 1.25);
    const QPointF still = after.toData(pointer * canvas->devicePixelRatioF());
    QVERIFY(std::abs(still.x() - under.x()) < 1e-9 && std::abs(still.y() - under.y()) < 1e-9);
    // A drag moves the set with the pointer; F fits it again.
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(canvas, QPoint(140, 90));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(140, 90));
    const QPointF moved = canvas->view().toPixel(under.x(), under.y()) / canvas->devicePixelRatioF();
    QVERIFY(std::abs(moved.x() - (pointer.x() + 40)) < 1e-6 && std::abs(moved.y() - (pointer.y() - 10)) < 1e-6);
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_F);
    QCOMPARE(canvas->view(), before);
    // The image follows whatever view was asked for last.
    QVERIFY(ShowsItsView(canvas));
}

void PreviewTest::zoomedInFarTheFileIsDrawnAgain() {
    // A square of 10 in an extent of 1,000,000: far smaller than a cell of the
    // bounded copy (about 244 wide), so only the file shows its inside.
    kt::WriteShapes(base("far"), SHPT_POLYGON,
                    {Square(SHPT_POLYGON, 0, 0, 1), Square(SHPT_POLYGON, 500000, 500000, 10),
                     Square(SHPT_POLYGON, 999999, 999999, 1)});
    PreviewWindow window;
    window.showSet(path("far"));
    window.show();
    PreviewCanvas* canvas = window.sourcePane()->canvas();
    QVERIFY(Drawn(canvas));
    // Zoom in about the small square until it is some 100 pixels wide.
    const PreviewView fitted = canvas->view();
    const QPointF middle = fitted.toPixel(500005, 500005) / canvas->devicePixelRatioF();
    while (canvas->view().scale * 10 < 100)
        canvas->zoom(1.25, middle);
    QVERIFY(ShowsItsView(canvas));
    const PreviewView view = canvas->imageView();
    QCOMPARE(Colour(At(canvas->image(), view, 500005, 500005)), Colour(korvel::kAreaFill.rgb()));
    QVERIFY(Near(canvas->image(), view, 500000, 500005, korvel::kOutline));
    QCOMPARE(Colour(At(canvas->image(), view, 500012, 500005)), Colour(korvel::kPreviewBackground.rgb()));
}

void PreviewTest::aSetThatCannotBeOpenedSaysWhy() {
    PreviewWindow window;
    window.showSet(path("gone"));
    window.show();
    PreviewCanvas* canvas = window.sourcePane()->canvas();
    QVERIFY(QTest::qWaitFor([&] { return canvas->hasFailed(); }, 10000));
    QVERIFY2(window.sourcePane()->factsText().contains(QStringLiteral("..cannot open ")),
             qPrintable(window.sourcePane()->factsText()));
}

void PreviewTest::aLongNameIsCutToItsPane() {
    // A delivery's long name beside a short one: the two panes stay alike, the
    // name cut in its title and whole in the title's tip.
    const QString longName =
        QStringLiteral("N03-23_01_230101_北海道_行政区域_市区町村界_国土数値情報_行政区域データ_令和五年度版");
    kt::WriteShapes(base(longName), SHPT_POLYGON, {Square(SHPT_POLYGON, 0, 0, 100)});
    kt::WriteShapes(base("a"), SHPT_ARC, {kt::LineShape(SHPT_ARC, 1)});
    PreviewWindow window;
    window.showPair(path(longName), path("a"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY2(
        std::abs(window.sourcePane()->width() - window.targetPane()->width()) <= 1,
        qPrintable(QStringLiteral("%1 and %2").arg(window.sourcePane()->width()).arg(window.targetPane()->width())));
    auto* title = window.sourcePane()->findChild<QLabel*>();
    QVERIFY(title && title->accessibleName() == QStringLiteral("変換前の名前"));
    QVERIFY(title->text().startsWith(QStringLiteral("変換前: N03")));
    QVERIFY(title->text().contains(u'…'));
    QVERIFY(title->toolTip().contains(longName));
}

void PreviewTest::sizesAreWrittenAsTheBatchBoxWritesThem_data() {
    QTest::addColumn<qulonglong>("bytes");
    QTest::addColumn<QString>("text");
    // The unit is joined to its number by a no-break space: a narrow facts column
    // does not leave "KB" alone on a line.
    const QString nbsp(QChar(0x00A0));
    QTest::newRow("bytes") << qulonglong(100) << QStringLiteral("100 バイト");
    QTest::newRow("KB") << qulonglong(1192) << QStringLiteral("1,192 バイト（1.16%1KB）").arg(nbsp);
    QTest::newRow("MB") << qulonglong(46196 * 1024) << QStringLiteral("47,304,704 バイト（45.11%1MB）").arg(nbsp);
    QTest::newRow("GB") << qulonglong(2362000100) << QStringLiteral("2,362,000,100 バイト（2.20%1GB）").arg(nbsp);
}

void PreviewTest::sizesAreWrittenAsTheBatchBoxWritesThem() {
    QFETCH(qulonglong, bytes);
    QFETCH(QString, text);
    QCOMPARE(korvel::SizeText(bytes), text);
}

// The set shown before has read and drawn everything, its signals still in the
// queue, when another is opened: what they say is not shown of the new set.
void PreviewTest::anotherSetOpenedOutranksTheOneBefore() {
    kt::WriteShapes(base("before"), SHPT_ARCZ, {kt::LineShape(SHPT_ARCZ, 1)});
    kt::WriteShapes(base("after"), SHPT_POLYGON, {Square(SHPT_POLYGON, 0, 0, 100)});
    PreviewWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PreviewPane* pane = window.sourcePane();
    pane->open(path("before"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // read whole, nothing delivered
    pane->open(path("after"));
    QVERIFY(Drawn(pane->canvas()));
    QVERIFY(ShowsItsView(pane->canvas()));
    QVERIFY2(pane->factsText().contains(QStringLiteral("SHPT_POLYGON（ポリゴン）")), qPrintable(pane->factsText()));
    QTest::qWait(100);
    QVERIFY2(!pane->factsText().contains(QStringLiteral("SHPT_ARCZ")), qPrintable(pane->factsText()));
    PreviewCanvas* canvas = pane->canvas();
    QCOMPARE(Colour(At(canvas->image(), canvas->imageView(), 50, 50)), Colour(korvel::kAreaFill.rgb()));

    // Set after set: the readers of those before go once they have ended, each
    // with its copy of the shapes.
    for (int round = 0; round < 5; ++round) {
        pane->open(path(round % 2 ? "before" : "after"));
        QVERIFY(Drawn(canvas));
    }
    QVERIFY2(canvas->readersAlive() <= 2, qPrintable(QString::number(canvas->readersAlive())));
}

void PreviewTest::theMainWindowShowsItsSourceAndThenTheTarget() {
    // Before any source: nothing to read, and it says nothing is being read.
    QTest::keyClick(form_.get(), Qt::Key_P, Qt::ControlModifier);
    PreviewWindow* preview = form_->previewWindow();
    QVERIFY(preview && preview->isVisible());
    QVERIFY2(!preview->sourcePane()->factsText().contains(QStringLiteral("読み込み中")),
             qPrintable(preview->sourcePane()->factsText()));
    preview->close();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));

    kt::WriteShapes(base("lakes"), SHPT_POLYGON, {Square(SHPT_POLYGON, 0, 0, 100)});
    kt::WriteBytes(base("lakes") + ".dbf", std::string(50, ' '));
    browseSource(path("lakes.shp"));
    QTest::keyClick(form_.get(), Qt::Key_P, Qt::ControlModifier);
    QVERIFY(preview->isVisible());
    QVERIFY(preview->targetPane()->isHidden());
    PreviewCanvas* source = preview->sourcePane()->canvas();
    QVERIFY(Drawn(source));
    QVERIFY(preview->sourcePane()->factsText().contains(QStringLiteral("SHPT_POLYGON（ポリゴン）")));

    // It follows the source.
    kt::WriteShapes(base("roads"), SHPT_ARCZ, {kt::LineShape(SHPT_ARCZ, 1)});
    browseSource(path("roads.shp"));
    QVERIFY(QTest::qWaitFor([&] { return preview->sourcePane()->factsText().contains(QStringLiteral("SHPT_ARCZ")); },
                            10000));
    browseSource(path("lakes.shp"));

    // Polygons become lines: the target beside the source, drawn as lines.
    browseTarget(path("lakes_line.shp"));
    typeInto(types2(), QStringLiteral("SHPT_ARC"));
    QVERIFY(convert());
    QCOMPARE(logLines().back(), QStringLiteral("正常終了"));
    QVERIFY(preview->targetPane()->isVisible());
    PreviewCanvas* target = preview->targetPane()->canvas();
    QVERIFY(Drawn(target));
    QVERIFY(Drawn(source));
    QVERIFY(ShowsItsView(target));
    QVERIFY(ShowsItsView(source));
    QVERIFY(preview->targetPane()->factsText().contains(QStringLiteral("SHPT_ARC（ライン）")));
    QCOMPARE(Colour(At(source->image(), source->imageView(), 50, 50)), Colour(korvel::kAreaFill.rgb()));
    QCOMPARE(Colour(At(target->image(), target->imageView(), 50, 50)), Colour(korvel::kPreviewBackground.rgb()));
    QVERIFY(Near(target->image(), target->imageView(), 0, 50, korvel::kOutline));

    // Closed, it comes back with both by Ctrl+Shift+P, or the source alone by Ctrl+P.
    preview->close();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QTest::keyClick(form_.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(preview->isVisible() && preview->targetPane()->isVisible());
    QTest::keyClick(form_.get(), Qt::Key_P, Qt::ControlModifier);
    QVERIFY(preview->targetPane()->isHidden());
}

void PreviewTest::theBatchBoxShowsTheSelectedRow() {
    kt::WriteShapes(base("a"), SHPT_POLYGONZ, {Square(SHPT_POLYGONZ, 0, 0, 100)});
    kt::WriteShapes(base("b"), SHPT_ARCZ, {kt::LineShape(SHPT_ARCZ, 1)});
    for (const char* name : {"a", "b"})
        kt::WriteBytes(base(name) + ".dbf", std::string(40, ' '));
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("out")));
    form_->OpenBatch({path("a.shp"), path("b.shp")});
    korvel::BatchBox* batch = form_->batchBox();
    QVERIFY(batch);
    QTRY_VERIFY_WITH_TIMEOUT(!batch->isListing(), 30000);
    auto* table = batch->findChild<QTableView*>(QStringLiteral("Sets"));
    QCOMPARE(table->model()->rowCount(), 2);
    // The rows in the order listed: find each set's.
    auto rowOf = [&](const QString& name) {
        for (int row = 0; row < table->model()->rowCount(); ++row)
            if (table->model()->index(row, 0).data().toString().contains(name))
                return row;
        return -1;
    };
    const int a = rowOf(QStringLiteral("a.shp")), b = rowOf(QStringLiteral("b.shp"));
    QVERIFY(a >= 0 && b >= 0);

    // A double click on a row's target opens that row's list of targets and leaves
    // the preview shut: opened, the preview would take the focus and close the list.
    const QRect targetCell = table->visualRect(table->model()->index(a, korvel::BatchModel::kTarget));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, targetCell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, targetCell.center());
    QVERIFY(!form_->previewWindow() || !form_->previewWindow()->isVisible());
    auto* editor = table->findChild<QComboBox*>(QStringLiteral("TargetEditor"));
    QVERIFY(editor && editor->isVisible());
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!table->findChild<QComboBox*>(QStringLiteral("TargetEditor")));

    // A double click elsewhere on a row opens its set; the preview then follows the row.
    const QRect first = table->visualRect(table->model()->index(a, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, first.center());
    PreviewWindow* preview = form_->previewWindow();
    QVERIFY(preview && preview->isVisible());
    QCOMPARE(preview->sourcePane()->name(), path("a"));
    QVERIFY(Drawn(preview->sourcePane()->canvas()));
    table->setCurrentIndex(table->model()->index(b, 0));
    QCOMPARE(preview->sourcePane()->name(), path("b"));
    QVERIFY(preview->targetPane()->isHidden());

    // Converted, the current row's target comes beside it.
    auto* output = batch->findChild<QLineEdit*>(QStringLiteral("OutputFolder"));
    output->selectAll();
    output->insert(path("out"));
    table->setCurrentIndex(table->model()->index(a, 0));
    QSignalSpy finished(batch, &korvel::BatchBox::batchFinished);
    QTest::mouseClick(batch->findChild<QPushButton*>(QStringLiteral("Run")), Qt::LeftButton);
    QVERIFY(!finished.isEmpty() || finished.wait(30000));
    QVERIFY(preview->targetPane()->isVisible());
    QCOMPARE(QDir::fromNativeSeparators(preview->targetPane()->name()),
             QDir::fromNativeSeparators(QDir(path("out")).filePath(QStringLiteral("a"))));
    PreviewCanvas* target = preview->targetPane()->canvas();
    QVERIFY(Drawn(target));
    QVERIFY(ShowsItsView(target));
    QVERIFY(preview->targetPane()->factsText().contains(QStringLiteral("SHPT_ARC（ライン）")));
    QCOMPARE(Colour(At(target->image(), target->imageView(), 50, 50)), Colour(korvel::kPreviewBackground.rgb()));
}

} // namespace window_test

QTEST_MAIN(window_test::PreviewTest)
#include "PreviewTest.moc"

/*
 * Builds the preview window and its panes, and fills a pane's labels from what its canvas reports.
 * Opening a name clears the labels and passes the name to the canvas, which answers by signals:
 * facts rewrite the labels, a failure puts its lines in place of the record count. The window
 * itself decides which panes are visible and which set each one opens, and keeps a source already
 * open unless its canvas has failed.
 */
#include "preview/PreviewWindow.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

#include "ShapeTypes.h"
#include "dialogs/AboutBox.h"
#include "platform/NativeText.h"
#include "platform/Platform.h"
#include "preview/PreviewCanvas.h"
#include "shell/Application.h"

namespace korvel {

namespace {

// Grouped the Japanese way whatever the system's locale is: 12345 gives "12,345".
QString Number(long long n) { return QLocale(QLocale::Japanese, QLocale::Japan).toString(n); }

// Twelve significant digits without trailing zeros: 139.767125 stays as it is, 1234567890123
// becomes 1.23456789012e+12.
QString Coordinate(double v) { return QString::number(v, 'g', 12); }

QString Range(double lower, double upper) { return Coordinate(lower) + QStringLiteral(" ～ ") + Coordinate(upper); }

// Decodes in the system's 8-bit encoding, and only up to the first NUL, since the length of the
// string is not passed on.
QString Bytes(const std::string& text) { return QString::fromLocal8Bit(text.c_str()); }

// A code page as a .cpg names it, with the name of the usual ones.
QString CodePageText(const std::string& codePage) {
    // Upper case serves the comparison alone; the text shown keeps its own spelling, so "sjis"
    // gives "sjis（シフトJIS）".
    const QString text = Bytes(codePage);
    const QString upper = text.toUpper();
    if (upper == QStringLiteral("932") || upper == QStringLiteral("SJIS") || upper == QStringLiteral("SHIFT_JIS") ||
        upper == QStringLiteral("CP932"))
        return text + QStringLiteral("（シフトJIS）");
    if (upper == QStringLiteral("UTF-8") || upper == QStringLiteral("UTF8") || upper == QStringLiteral("65001"))
        return text + QStringLiteral("（UTF-8）");
    // Any other code page, an empty one too, is shown without an addition.
    return text;
}

} // namespace

// From 1024 bytes on, a rounded size in units of 1024 follows the exact one: 1536 gives "1,536
// バイト（1.50 KB）". Below that the exact count says it all.
QString SizeText(std::uint64_t bytes) {
    const QString exact = Number(static_cast<long long>(bytes)) + QStringLiteral(" バイト");
    if (bytes < 1024)
        return exact;
    // "KB" as the batch box and Windows' Japanese Explorer write it (Qt writes "kB"),
    // the unit kept on the line of its number.
    QString rounded =
        QLocale(QLocale::English).formattedDataSize(static_cast<qint64>(bytes), 2, QLocale::DataSizeTraditionalFormat);
    rounded.replace(QStringLiteral("kB"), QStringLiteral("KB")).replace(u' ', QChar(0x00A0));
    return exact + QStringLiteral("（") + rounded + QStringLiteral("）");
}

PreviewPane::PreviewPane(const QString& caption, QWidget* parent) : QWidget(parent), caption_(caption) {
    setAccessibleName(caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    title_ = new QLabel(this);
    title_->setAccessibleName(caption + QStringLiteral("の名前"));
    title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long name is cut to the pane, not widening it over the other pane.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(title_);
    // Writes to title_, so the label has to exist by now. Its width is not final yet;
    // resizeEvent() cuts the text again.
    setTitle(caption);

    auto* row = new QHBoxLayout;
    layout->addLayout(row, 1);
    canvas_ = new PreviewCanvas(this);
    canvas_->setAccessibleName(caption + QStringLiteral("の図形"));
    row->addWidget(canvas_, 1);

    auto* facts = new QWidget(this);
    facts->setAccessibleName(caption + QStringLiteral("の情報"));
    // This column keeps its width, so the canvas, with its stretch of 1, takes the rest of the
    // row.
    facts->setFixedWidth(230);
    auto* grid = new QGridLayout(facts);
    grid->setContentsMargins(4, 0, 0, 0);
    grid->setVerticalSpacing(6);
    int line = 0;
    // Appends one row and returns its value label. The label's text is also the value's accessible
    // name, from which factsText() takes it back, so changing one changes the other. `rowLabels`
    // collects both labels of a row that showFacts() must hide as a whole.
    auto add = [&](const QString& label, QList<QLabel*>* rowLabels = nullptr) {
        auto* name = new QLabel(label, facts);
        auto* value = new QLabel(facts);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setAccessibleName(label);
        name->setBuddy(value);
        name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(name, line, 0);
        grid->addWidget(value, line, 1);
        ++line;
        if (rowLabels)
            *rowLabels << name << value;
        return value;
    };
    type_ = add(QStringLiteral("タイプ"));
    records_ = add(QStringLiteral("レコード数"));
    extentX_ = add(QStringLiteral("範囲 X"));
    extentY_ = add(QStringLiteral("範囲 Y"));
    extentZ_ = add(QStringLiteral("範囲 Z"), &zRow_);
    extentM_ = add(QStringLiteral("範囲 M"), &mRow_);
    system_ = add(QStringLiteral("座標系"));
    codePage_ = add(QStringLiteral("コードページ"));
    attributes_ = add(QStringLiteral("属性"));
    files_ = add(QStringLiteral("ファイル"));
    grid->setColumnStretch(1, 1);
    // `line` is now one past the last row; that empty row takes the spare height and keeps the
    // facts at the top.
    grid->setRowStretch(line, 1);
    row->addWidget(facts);

    // Both signals fill the labels through one slot, which writes each text anew, so later facts
    // simply replace earlier ones.
    connect(canvas_, &PreviewCanvas::opened, this, &PreviewPane::showFacts);
    connect(canvas_, &PreviewCanvas::finished, this, &PreviewPane::showFacts);
    connect(canvas_, &PreviewCanvas::failed, this, &PreviewPane::showFailure);
}

void PreviewPane::setTitle(const QString& text) {
    titleText_ = text;
    fitTitle();
}

// Cuts the middle, so that the caption in front and the end of the file name stay readable. It
// starts from titleText_ and not from the label's text, or letters once cut would not return when
// the pane widens.
void PreviewPane::fitTitle() {
    title_->setText(title_->fontMetrics().elidedText(titleText_, Qt::ElideMiddle, std::max(title_->width(), 1)));
}

void PreviewPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTitle();
}

// Empties the labels before anything is read, so that no fact of the former set stands under the
// new name.
void PreviewPane::open(const QString& name) {
    name_ = name;
    setTitle(caption_ + QStringLiteral(": ") + QFileInfo(name).fileName());
    title_->setToolTip(NativeFileName(name));
    for (QLabel* label :
         {type_, records_, extentX_, extentY_, extentZ_, extentM_, system_, codePage_, attributes_, files_}) {
        label->clear();
        // showFacts() sets a tooltip only for a set with a coordinate system; without this a set
        // lacking one would keep the former set's text.
        label->setToolTip({});
    }
    // Without a set (no source chosen yet) there is nothing to read.
    if (name.isEmpty())
        setTitle(caption_ + QStringLiteral(": （シェープファイルが選ばれていません）"));
    else
        records_->setText(QStringLiteral("読み込み中…"));
    // Comes last: a result sent during this call would otherwise be overwritten by the waiting
    // text above. An empty name is passed on as well.
    canvas_->open(ToFileName(name));
}

void PreviewPane::showFacts(const SetFacts& facts) {
    // A type without a name is shown as its number, and the words in brackets are left out where
    // there are none.
    const std::optional<std::string> typeName = ShapeTypeName(facts.shapeType);
    // In the batch box's words: SHPT_POLYGONZ（ポリゴン・Z値）.
    const QString kind = QString::fromStdString(ShapeKindText(facts.shapeType));
    type_->setText((typeName ? QString::fromStdString(*typeName) : QString::number(facts.shapeType)) +
                   (kind.isEmpty() ? QString() : QStringLiteral("（") + kind + QStringLiteral("）")));
    QString records = Number(facts.recordCount) + QStringLiteral("件");
    if (!facts.recordsCounted) {
        records += QStringLiteral("（読み込み中…）");
    } else {
        // Only counts above zero are listed, and only once counting is over. 1200 records with 3
        // null and 1 empty give "1,200件（うち NULL 3件、空 1件）".
        QStringList apart;
        if (facts.nullRecords > 0)
            apart << QStringLiteral("NULL %1件").arg(Number(facts.nullRecords));
        if (facts.emptyRecords > 0)
            apart << QStringLiteral("空 %1件").arg(Number(facts.emptyRecords));
        if (facts.unreadableRecords > 0)
            apart << QStringLiteral("読めない %1件").arg(Number(facts.unreadableRecords));
        if (!apart.isEmpty())
            records += QStringLiteral("（うち ") + apart.join(QStringLiteral("、")) + QStringLiteral("）");
    }
    records_->setText(records);
    extentX_->setText(Range(facts.lower[0], facts.upper[0]));
    extentY_->setText(Range(facts.lower[1], facts.upper[1]));
    extentZ_->setText(Range(facts.lower[2], facts.upper[2]));
    // Measures below -10^38 are "no data" in the format.
    extentM_->setText(facts.upper[3] < -1e38 ? QStringLiteral("なし（値のない M値）")
                                             : Range(facts.lower[3], facts.upper[3]));
    // The Z and M ranges are written for every type; hiding the row keeps a meaningless one out of
    // sight and out of factsText().
    for (QLabel* label : zRow_)
        label->setVisible(TypeHasZ(facts.shapeType));
    for (QLabel* label : mRow_)
        label->setVisible(TypeHasM(facts.shapeType));
    if (!facts.hasCoordinateSystem) {
        system_->setText(QStringLiteral("なし（.prj がありません）"));
    } else {
        // A .prj can lack a name, which is told apart here from having no .prj. The tooltip holds
        // its whole text.
        const QString name = Bytes(facts.coordinateSystemName);
        system_->setText(name.isEmpty() ? QStringLiteral("（名前のない座標系）") : name);
        system_->setToolTip(Bytes(facts.coordinateSystemText));
    }
    codePage_->setText(facts.hasCodePage ? CodePageText(facts.codePage) : QStringLiteral("なし（.cpg がありません）"));
    attributes_->setText(facts.hasAttributes ? QStringLiteral("あり（.dbf）")
                                             : QStringLiteral("なし（.dbf がありません）"));
    QStringList files;
    for (const SetFacts::File& file : facts.files)
        if (file.exists)
            files << QString::fromStdString(file.extension) + QStringLiteral("  ") + SizeText(file.size);
    files_->setText(files.join(u'\n'));
}

// Only the record count gives way to the message, taking the waiting text with it. Facts that came
// before the failure stay.
void PreviewPane::showFailure(const QStringList& lines) { records_->setText(lines.join(u'\n')); }

// isHidden() is true just for labels hidden themselves, so the text is complete even while the
// window is not on screen; isVisible() would then drop every line.
QString PreviewPane::factsText() const {
    QStringList lines;
    for (QLabel* value :
         {type_, records_, extentX_, extentY_, extentZ_, extentM_, system_, codePage_, attributes_, files_})
        if (!value->isHidden())
            lines << value->accessibleName() + QStringLiteral(": ") + value->text();
    return lines.join(u'\n');
}

// Qt::Window makes this a window of its own even with a parent. Both panes are made once;
// showSet() and showPair() hide, show and refill them.
PreviewWindow::PreviewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("プレビュー"));
    setAccessibleName(QStringLiteral("プレビュー"));
    setFont(UiFont());
    setWindowIcon(ApplicationIcon());
    ResizeWithinScreen(*this, {900, 560});
    auto* layout = new QVBoxLayout(this);
    auto* panes = new QHBoxLayout;
    layout->addLayout(panes, 1);
    source_ = new PreviewPane(QStringLiteral("変換前"), this);
    target_ = new PreviewPane(QStringLiteral("変換後"), this);
    target_->hide();
    panes->addWidget(source_, 1);
    panes->addWidget(target_, 1);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    fit_ = new QPushButton(QStringLiteral("全体表示(&F)"), this);
    fit_->setAccessibleName(QStringLiteral("全体表示"));
    fit_->setToolTip(QStringLiteral("全体を表示します（F キー）"));
    close_ = new QPushButton(QStringLiteral("閉じる"), this);
    close_->setAccessibleName(QStringLiteral("閉じる"));
    buttons->addWidget(fit_);
    buttons->addStretch(1);
    buttons->addWidget(close_);
    connect(fit_, &QPushButton::clicked, this, &PreviewWindow::fitAll);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    auto* closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
}

void PreviewWindow::showSet(const QString& name) {
    target_->hide();
    // Hiding alone would leave the former target's name and facts in the pane.
    target_->open({});
    source_->open(name);
    setWindowTitle(QStringLiteral("プレビュー - ") + QFileInfo(name).fileName());
}

void PreviewWindow::showPair(const QString& source, const QString& target) {
    // A source already open keeps its drawing, unless reading it failed. The target is read each
    // time, as a conversion can write the same name again.
    if (source_->name() != source || source_->canvas()->hasFailed())
        source_->open(source);
    target_->open(target);
    target_->show();
    // Room for both, within the screen.
    if (constexpr int wide = 1400; width() < wide)
        ResizeWithinScreen(*this, {wide, height()});
    setWindowTitle(QStringLiteral("プレビュー - ") + QFileInfo(source).fileName() + QStringLiteral(" → ") +
                   QFileInfo(target).fileName());
}

// A failed source counts as not shown, while a failed target is not looked at. An empty `target`
// asks for the source alone, so a target pane on show makes the answer false.
bool PreviewWindow::shows(const QString& source, const QString& target) const {
    if (source_->name() != source || source_->canvas()->hasFailed())
        return false;
    return target.isEmpty() ? target_->isHidden() : !target_->isHidden() && target_->name() == target;
}

void PreviewWindow::fitAll() {
    source_->canvas()->fit();
    target_->canvas()->fit();
}

} // namespace korvel

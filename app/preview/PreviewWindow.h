#pragma once

#include <QString>
#include <QWidget>

#include "preview/SetFacts.h"

class QLabel;
class QPushButton;
class QResizeEvent;

namespace korvel {

class PreviewCanvas;

// One set in the preview: a caption, its drawing, and its facts beside it.
class PreviewPane final : public QWidget {
    Q_OBJECT

public:
    explicit PreviewPane(const QString& caption, QWidget* parent = nullptr);

    // The set of a base name, as the name boxes hold it; empty: none.
    void open(const QString& name);
    const QString& name() const { return name_; }
    PreviewCanvas* canvas() const { return canvas_; }
    // The facts as shown, one "label: value" a line.
    QString factsText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showFacts(const SetFacts& facts);
    void showFailure(const QStringList& lines);
    void setTitle(const QString& text);
    void fitTitle();

    QString caption_;
    QString name_;
    QString titleText_; // whole; the label shows it cut to the pane's width
    QLabel* title_;
    PreviewCanvas* canvas_;
    QLabel* type_;
    QLabel* records_;
    QLabel* extentX_;
    QLabel* extentY_;
    QLabel* extentZ_;
    QLabel* extentM_;
    QLabel* system_;
    QLabel* codePage_;
    QLabel* attributes_;
    QLabel* files_;
    QList<QLabel*> zRow_, mRow_;
};

// The preview window (プレビュー): a set, or a source and its converted target side
// by side (変換前, 変換後). Its sets are read off the window's thread; it writes nothing.
class PreviewWindow final : public QWidget {
    Q_OBJECT

public:
    explicit PreviewWindow(QWidget* parent = nullptr);

    // One set by its base name; the 変換後 pane goes.
    void showSet(const QString& name);
    // A source and the target it was converted into.
    void showPair(const QString& source, const QString& target);

    // Whether the window shows this set (and this target beside it; none: alone).
    bool shows(const QString& source, const QString& target) const;

    PreviewPane* sourcePane() const { return source_; }
    PreviewPane* targetPane() const { return target_; }

public slots:
    void fitAll();

private:
    PreviewPane* source_;
    PreviewPane* target_;
    QPushButton* fit_;
    QPushButton* close_;
};

// A byte count as the facts show it: "2,362,000,100 バイト（2.20 GB）".
QString SizeText(std::uint64_t bytes);

} // namespace korvel

// File names that the system's encoding cannot show: a name whose bytes are no
// UTF-8 (Shift-JIS from an old Windows disk) reaches Qt with U+FFFD in their place,
// and that text names another file. Every way a name comes in refuses such a name.

#include "WindowTest.h"

#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QScopeGuard>

#include <shapefil.h>

#include <cstdio>

#include "FileDialog.h"
#include "MessageBox.h"
#include "ShapeFixtures.h"

using namespace window_test;
using korvel::FileDialog;
using korvel::MessageBox;

namespace {

// 河川 in Shift-JIS; "\xcd\x90" happens to be a UTF-8 sequence, the rest is not.
const QByteArray kSjisStem("\x89\xcd\x90\xec");

QString Refusal(const QString& name) {
    return "「" + name + "」の名前には、このシステムの文字コードで表せない文字が含まれているため、"
                         "扱えません。ファイル名を付け直してください。";
}

// A drag as a file manager offers it: a URI list of percent-encoded bytes.
std::unique_ptr<QMimeData> UriList(const QByteArray& path) {
    auto data = std::make_unique<QMimeData>();
    data->setData("text/uri-list", "file://" + path.toPercentEncoding("/") + "\r\n");
    return data;
}

} // namespace

class NamesTest : public WindowTest {
    Q_OBJECT

private slots:
    void unshowableNameIsRefused_data();
    void unshowableNameIsRefused();
    void japaneseNameFromAFileManagerOpens();

private:
    QByteArray nativePath(const QByteArray& name) const { return QFile::encodeName(dir_->path()) + "/" + name; }
};

void NamesTest::unshowableNameIsRefused_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("chosen in the open dialog") << "Button1";
    QTest::newRow("chosen in the save dialog") << "Button2";
    QTest::newRow("typed as the source") << "Edit1";
    QTest::newRow("typed as the target") << "Edit2";
    QTest::newRow("dropped on the window") << "drop KorvelF";
    QTest::newRow("dropped on the target box") << "drop Edit2";
}

void NamesTest::unshowableNameIsRefused() {
    QFETCH(QString, how);
    // A shape file pair whose name is Shift-JIS bytes, beside an ordinary source.
    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 2);
    fixture::WriteAttributes(path("rivers"), 2);
    fixture::WriteShapes(path("sjis"), SHPT_ARCZ, 2);
    // QTemporaryDir, through Qt, sees no such file and so cannot remove it.
    const auto removeSjis = qScopeGuard([this] {
        for (const char* extension : {".shp", ".shx"})
            std::remove(nativePath(kSjisStem + extension).constData());
    });
    for (const char* extension : {".shp", ".shx"})
        QCOMPARE(std::rename(nativePath(QByteArray("sjis") + extension).constData(),
                             nativePath(kSjisStem + extension).constData()),
                 0);
    // What Qt makes of those bytes, and so what a dialog, a paste or a drop would give.
    const QString lossy = path(QFile::decodeName(kSjisStem));
    QVERIFY(lossy.contains(QChar::ReplacementCharacter));
    browseSource(path("rivers.shp"));
    browseTarget(path("out.shp"));
    QCOMPARE(types2()->currentText(), QStringLiteral("SHPT_ARC"));

    QString named;
    MessageBox::setNextAnswer(QMessageBox::Ok);
    if (how.startsWith("Button")) {
        named = lossy + ".shp";
        FileDialog::instance().setNextFileName(named);
        click(how.toLatin1().constData());
    } else if (how.startsWith("Edit")) {
        named = lossy;
        control<QLineEdit>(how.toLatin1().constData())->setText(named);
        QVERIFY(convert());
    } else {
        named = lossy + ".shp";
        const auto data = UriList(nativePath(kSjisStem + ".shp"));
        QWidget* target = how.endsWith("Edit2") ? static_cast<QWidget*>(edit2()) : form_.get();
        const QString before = Describe(*form_);
        const DragOutcome outcome = DragAndDrop(target, *data, true);
        // Taken, as a shape file, and then explained rather than opened.
        QVERIFY(outcome.dropped);
        QCOMPARE(Describe(*form_), before);
    }
    const QStringList files = FilesIn(dir_->path());

    QVERIFY(MessageBox::lastShown());
    QCOMPARE(MessageBox::lastShown()->text, Refusal(named));
    QCOMPARE(MessageBox::lastShown()->icon, QMessageBox::NoIcon);
    QCOMPARE(MessageBox::lastShown()->caption, kTitle);
    // Nothing inspected, converted or created under a name of another file.
    QCOMPARE(logLines(), QStringList{"開始"});
    QCOMPARE(edit1()->text(), how == "Edit1" ? lossy : path("rivers"));
    QCOMPARE(edit2()->text(), how == "Edit2" ? lossy : path("out"));
    QCOMPARE(types1()->currentText(), QStringLiteral("SHPT_ARCZ"));
    QCOMPARE(files, (QStringList{"rivers.dbf", "rivers.shp", "rivers.shx"}));
}

void NamesTest::japaneseNameFromAFileManagerOpens() {
    // The same check lets through percent-encoded UTF-8, as file managers send it.
    fixture::WriteShapes(path("河川"), SHPT_ARCZ, 2);
    const auto data = UriList(nativePath("河川.shp"));
    const DragOutcome outcome = DragAndDrop(form_.get(), *data, true);
    QVERIFY(outcome.dropped);
    QVERIFY(!MessageBox::lastShown());
    QCOMPARE(edit1()->text(), path("河川"));
    QCOMPARE(types1()->currentText(), QStringLiteral("SHPT_ARCZ"));
}

QTEST_MAIN(NamesTest)
#include "NamesTest.moc"

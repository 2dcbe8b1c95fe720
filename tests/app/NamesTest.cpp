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

#ifdef _WIN32
#include "platform/WindowsApi.h"
#endif

#include "ShapeFixtures.h"
#include "dialogs/FileDialog.h"
#include "dialogs/MessageBox.h"
#include "platform/NativeText.h"

using namespace window_test;
using korvel::FileDialog;
using korvel::MessageBox;

namespace {

// 河川 in Shift-JIS; "\xcd\x90" happens to be a UTF-8 sequence, the rest is not.
const QByteArray kSjisStem("\x89\xcd\x90\xec");

// The bytes are named as the cause, with the line that renames such files in the
// name's folder (the fixture folder, whose own name is UTF-8).
QString Refusal(const QString& name, const QString& folder) {
    return "「" + name +
           "」は、名前のバイト列が UTF-8 ではない（Shift-JIS などの）ため、扱えません。"
           "名前を UTF-8 に付け直してください。Shift-JIS の名前は、たとえば次のコマンドで"
           "フォルダの中をまとめて直せます:\nconvmv -f cp932 -t utf-8 -r --notest '" +
           folder + "'";
}

// A drag as a file manager offers it: a URI list of percent-encoded bytes (on
// Windows "file:///C:/...").
std::unique_ptr<QMimeData> UriList(const QByteArray& path) {
    auto data = std::make_unique<QMimeData>();
    const QByteArray root = path.startsWith('/') ? "" : "/";
    data->setData("text/uri-list", "file://" + root + path.toPercentEncoding("/") + "\r\n");
    return data;
}

} // namespace

class NamesTest : public WindowTest {
    Q_OBJECT

private slots:
    void unshowableNameIsRefused_data();
    void unshowableNameIsRefused();
    void refusalNamesTheFolderToRename_data();
    void refusalNamesTheFolderToRename();
    void japaneseNameFromAFileManagerOpens();
    void unicodeNamesOpenConvertAndDrop_data();
    void unicodeNamesOpenConvertAndDrop();
    void fileNamesAreUtf8AsInTheCore();

private:
    QByteArray nativePath(const QByteArray& name) const { return korvel::EncodedFileName(dir_->path()) + "/" + name; }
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
#ifdef _WIN32
    QSKIP("Windows names files in UTF-16: there are no name bytes that Qt cannot read");
#endif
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
    QCOMPARE(MessageBox::lastShown()->text, Refusal(named, dir_->path()));
    QCOMPARE(MessageBox::lastShown()->icon, QMessageBox::NoIcon);
    QCOMPARE(MessageBox::lastShown()->caption, kTitle);
    // Nothing inspected, converted or created under a name of another file.
    QCOMPARE(logLines(), QStringList{"開始"});
    QCOMPARE(edit1()->text(), how == "Edit1" ? lossy : path("rivers"));
    QCOMPARE(edit2()->text(), how == "Edit2" ? lossy : path("out"));
    QCOMPARE(types1()->currentText(), QStringLiteral("SHPT_ARCZ"));
    QCOMPARE(files, (QStringList{"rivers.dbf", "rivers.shp", "rivers.shx"}));
}

void NamesTest::refusalNamesTheFolderToRename_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    const QString lossy = QFile::decodeName(kSjisStem);
    QTest::newRow("a file") << "/data/" + lossy + ".shp"
                            << "/data";
    // A whole folder from an old disk: the command goes where it can be given.
    QTest::newRow("in a folder of such a name") << "/data/" + lossy + "/" + lossy + ".shp"
                                                << "/data";
    QTest::newRow("a quote in the folder") << "/it's/" + lossy << "/it'\\''s";
}

void NamesTest::refusalNamesTheFolderToRename() {
    QFETCH(QString, name);
    QFETCH(QString, folder);
#ifdef _WIN32
    QSKIP("Windows names files in UTF-16: there are no name bytes that Qt cannot read");
#endif
    QCOMPARE(korvel::UnfaithfulNameText(name), Refusal(name, folder));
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

void NamesTest::unicodeNamesOpenConvertAndDrop_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("how");
    for (const QString& name : {QStringLiteral("河川"), QStringLiteral("한강")}) {
        QTest::newRow(qPrintable(name + " chosen in the dialogs")) << name << "dialogs";
        QTest::newRow(qPrintable(name + " dropped")) << name << "dropped";
    }
}

// A Japanese or Korean name is read, written and reported under the same name,
// chosen in the dialogs or dropped (and on Windows whatever the user's locale).
void NamesTest::unicodeNamesOpenConvertAndDrop() {
    QFETCH(QString, name);
    QFETCH(QString, how);
    fixture::WriteShapes(path(name), SHPT_ARCZ, 3);
    fixture::WriteAttributes(path(name), 3);
    const QString target = name + "2d";
    if (how == "dialogs") {
        browseSource(path(name + ".shp"));
        browseTarget(path(target + ".shp"));
    } else {
        const auto source = UriList(nativePath(name.toUtf8() + ".shp"));
        QVERIFY(DragAndDrop(form_.get(), *source, true).dropped);
        const auto targetDrop = UriList(nativePath(target.toUtf8() + ".shp"));
        fixture::WriteShapes(path(target), SHPT_POINT, 1); // a drop names an existing file
        QVERIFY(DragAndDrop(edit2(), *targetDrop, true).dropped);
    }
    QVERIFY(!MessageBox::lastShown());
    QCOMPARE(edit1()->text(), path(name));
    QCOMPARE(types1()->currentText(), QStringLiteral("SHPT_ARCZ"));
    QCOMPARE(edit2()->text(), path(target));
    // The set named by the drop is there: 変換実行 asks before replacing it.
    if (how == "dropped")
        MessageBox::setNextAnswer(QMessageBox::Yes);
    QVERIFY(convert());
    if (how == "dropped") {
        QVERIFY(MessageBox::lastShown());
        QCOMPARE(MessageBox::lastShown()->text,
                 QStringLiteral("「%1」は既に存在します。置き換えますか？").arg(path(target + ".shp")));
    }
    QCOMPARE(logLines().last(), QStringLiteral("正常終了"));
    QStringList expected{name + ".dbf",   name + ".shp",   name + ".shx",
                         target + ".dbf", target + ".shp", target + ".shx"};
    expected.sort();
    QCOMPARE(FilesIn(dir_->path()), expected);
    const std::optional<fixture::ShapeFile> written = fixture::ReadShapes(path(target));
    QVERIFY(written);
    QCOMPARE(written->type, SHPT_ARC);
    QCOMPARE(written->records.size(), std::size_t(3));
}

// The window hands the core UTF-8 names, and Qt's own 8-bit names are the same bytes:
// on Windows because the manifest makes UTF-8 the process's code page, whatever the
// user's locale (KORVEL_EXPECT_LOCALE, when set, says which one the test runs in).
void NamesTest::fileNamesAreUtf8AsInTheCore() {
    for (const QString& name : {QStringLiteral("河川.shp"), QStringLiteral("한강.shp")}) {
        QCOMPARE(QByteArray::fromStdString(korvel::ToFileName(name)), name.toUtf8());
        QCOMPARE(QFile::encodeName(name), name.toUtf8());
        QCOMPARE(korvel::FromFileName(name.toUtf8().toStdString()), name);
    }
#ifdef _WIN32
    QCOMPARE(GetACP(), UINT(CP_UTF8));
    const QByteArray expected = qgetenv("KORVEL_EXPECT_LOCALE");
    if (!expected.isEmpty()) {
        wchar_t locale[LOCALE_NAME_MAX_LENGTH] = {};
        QVERIFY(GetUserDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH) > 0);
        QCOMPARE(QString::fromWCharArray(locale), QString::fromLatin1(expected));
    }
#endif
}

QTEST_MAIN(NamesTest)
#include "NamesTest.moc"

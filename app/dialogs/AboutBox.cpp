#include "dialogs/AboutBox.h"

#include <QImageReader>
#include <QMessageBox>
#include <QPixmap>

#include "KorvelVersion.h"

namespace korvel {

QIcon ApplicationIcon() {
    // Made once, and read as the PNG files they are: a file given to QIcon by name
    // has its format guessed, which loads every image format plugin Qt has (GIF,
    // ICO, JPEG and its library) at start-up.
    static const QIcon icon = [] {
        QIcon made;
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            QImageReader reader(QStringLiteral(":/icons/korvel-%1.png").arg(size), "png");
            reader.setAutoDetectImageFormat(false);
            made.addPixmap(QPixmap::fromImage(reader.read()));
        }
        return made;
    }();
    return icon;
}

QString AboutText() {
    return QStringLiteral("コルヴェルタイプ変換（Korvel）\n"
                          "バージョン " KORVEL_VERSION "\n"
                          "\n"
                          "シェープファイルのシェープタイプを変換します。\n"
                          "一括変換（Ctrl+B）: 複数のシェープファイルやフォルダをまとめて変換します。"
                          "フォルダや複数のファイルを画面にドロップしても開きます。\n"
                          "プレビュー（Ctrl+P）: 入力ファイルの図形と情報を表示します。\n"
                          "変換前と変換後のプレビュー（Ctrl+Shift+P）: 二つを並べて表示します。\n"
                          "\n" KORVEL_COPYRIGHT "\n"
                          "MIT ライセンス（MIT License）\n"
                          "Qt %1、shapelib を使用しています。")
        .arg(QString::fromLatin1(qVersion()));
}

void ShowAboutBox(QWidget* parent) {
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromUtf16(kAboutCaption));
    box.setTextFormat(Qt::PlainText);
    box.setText(AboutText());
    box.setIconPixmap(ApplicationIcon().pixmap(64, 64));
    box.setStandardButtons(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace korvel

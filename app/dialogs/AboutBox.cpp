#include "dialogs/AboutBox.h"

#include <QMessageBox>

#include "KorvelVersion.h"

namespace korvel {

QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/korvel-%1.png").arg(size), QSize(size, size));
    return icon;
}

QString AboutText() {
    return QStringLiteral("コルヴェルタイプ変換（Korvel）\n"
                          "バージョン " KORVEL_VERSION "\n"
                          "\n"
                          "シェープファイルのシェープタイプを変換します。\n"
                          "一括変換（Ctrl+B）: 複数のシェープファイルやフォルダをまとめて変換します。"
                          "フォルダや複数のファイルを画面にドロップしても開きます。\n"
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

// Times the batch box as a user runs it, for scripts/maint/time-batch.sh: a folder listed
// (every set inspected), then 変換実行 until the last set has ended. Not a test.
//   korvel-batch-timing SOURCE_FOLDER OUTPUT_FOLDER

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

#include "KorvelU.h"
#include "batch/BatchBox.h"
#include "dialogs/MessageBox.h"
#include "shell/Application.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fputs("usage: korvel-batch-timing SOURCE_FOLDER OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    // Settings of its own, never the user's.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    korvel::InitApplication(app);
    TKorvelF form;
    KorvelF = &form;
    form.show();

    QElapsedTimer clock;
    clock.start();
    form.OpenBatch({args[1]});
    korvel::BatchBox* box = form.batchBox();
    if (box->isListing()) {
        QEventLoop listing;
        QObject::connect(box, &korvel::BatchBox::listingFinished, &listing, &QEventLoop::quit);
        listing.exec();
    }
    const double listed = clock.nsecsElapsed() / 1e9;
    box->findChild<QLineEdit*>(QStringLiteral("OutputFolder"))->setText(args[2]);
    korvel::MessageBox::setNextAnswer(QMessageBox::Yes); // earlier targets are replaced
    QEventLoop finished;
    QObject::connect(box, &korvel::BatchBox::batchFinished, &finished, &QEventLoop::quit);
    clock.restart();
    box->Run();
    if (box->isRunning())
        finished.exec();
    const double converted = clock.nsecsElapsed() / 1e9;
    std::printf("listed in %.3f s, converted in %.3f s, %.3f s in all: %s\n", listed, converted, listed + converted,
                box->Summary().toUtf8().constData());
    KorvelF = nullptr;
    return box->Summary().startsWith(QStringLiteral("正常終了")) &&
                   box->Summary().contains(QStringLiteral("失敗 0ファイル")) &&
                   !box->Summary().contains(QStringLiteral("未変換"))
               ? 0
               : 1;
}

// Times the batch box as a user runs it, for scripts/maint/time-batch.sh: a folder listed
// (every set inspected), then 変換実行 until the last set has ended. Not a test.
// While the folder is listed, a timer of 5 ms on the window's thread tells the
// longest the thread went without handling its events (the longest frame).
//   korvel-batch-timing SOURCE_FOLDER OUTPUT_FOLDER [--list-only]

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "KorvelU.h"
#include "batch/BatchBox.h"
#include "batch/BatchModel.h"
#include "dialogs/MessageBox.h"
#include "shell/Application.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 && !(args.size() == 4 && args[3] == QLatin1String("--list-only"))) {
        std::fputs("usage: korvel-batch-timing SOURCE_FOLDER OUTPUT_FOLDER [--list-only]\n", stderr);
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
    QElapsedTimer frame;
    qint64 longestFrame = 0;
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] { longestFrame = std::max(longestFrame, frame.restart()); });
    clock.start();
    frame.start();
    beat.start();
    form.OpenBatch({args[1]});
    longestFrame = std::max(longestFrame, frame.elapsed());
    korvel::BatchBox* box = form.batchBox();
    if (box->isListing()) {
        QEventLoop listing;
        QObject::connect(box, &korvel::BatchBox::listingFinished, &listing, &QEventLoop::quit);
        listing.exec();
    }
    beat.stop();
    const double listed = clock.nsecsElapsed() / 1e9;
    if (args.size() == 4) {
        std::printf("listed %d sets in %.3f s, longest frame %lld ms\n", box->model().rowCount(), listed,
                    static_cast<long long>(longestFrame));
        KorvelF = nullptr;
        return 0;
    }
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

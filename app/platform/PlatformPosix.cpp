#include "commit/SetRecovery.h"
#include "platform/NativeText.h"
#include "platform/Platform.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace korvel {

namespace {

// The signal handler may only write to a pipe; the event loop reads it.
int signalPipe[2] = {-1, -1};

extern "C" void OnTerminationSignal(int) {
    // A look at a set waiting on the window's thread for another run's commit gives
    // up now, so that the window hears the request at once.
    StopWaitingForCommits();
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

QString UnfaithfulNameText(const QString& name) {
    // The folder to rename in: the nearest one whose own name can be given.
    QString folder = QFileInfo(name).absolutePath();
    while (!IsFaithfulFileName(folder) && QFileInfo(folder).absolutePath() != folder)
        folder = QFileInfo(folder).absolutePath();
    QString quoted = folder;
    quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
    return QStringLiteral("「%1」は、名前のバイト列が UTF-8 ではない（Shift-JIS などの）ため、扱えません。"
                          "名前を UTF-8 に付け直してください。Shift-JIS の名前は、たとえば次のコマンドで"
                          "フォルダの中をまとめて直せます:\nconvmv -f cp932 -t utf-8 -r --notest '%2'")
        .arg(name, quoted);
}

std::string ToFileName(const QString& text) { return QFile::encodeName(text).toStdString(); }

QString FromFileName(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

QByteArray EncodedFileName(const QString& text) { return QFile::encodeName(text); }

QString DecodedFileName(const QByteArray& name) { return QFile::decodeName(name); }

QStringList UiFontSubstitutes() {
    // IPAPGothic comes with fonts-ipafont-gothic; Noto Sans CJK JP with fonts-noto-cjk.
    return {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"), QStringLiteral("Noto Sans CJK JP")};
}

bool NativeFileDialogs() { return false; }

void PrintText(std::FILE* stream, const QString& text) { std::fputs(text.toUtf8().constData(), stream); }

void OnTerminationSignals(QObject* context, std::function<void()> stop) {
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the signals keep their default: the next run sweeps what this one leaves
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [stop = std::move(stop)] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        stop();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Calls the signal cuts short go on by themselves.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaction(signal, &action, nullptr);
}

} // namespace korvel

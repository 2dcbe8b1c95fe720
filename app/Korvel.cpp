/*
 * Parses the command line twice, around the creation of the QApplication, and picks one of three
 * outcomes: text and an exit code, a lone preview window, or the main form. Both window paths run
 * the event loop and return its status.
 */
#include <QApplication>
#include <QDir>
#include <QStringList>

#include "KorvelU.h"
#include "LargePages.h"
#include "platform/Platform.h"
#include "preview/PreviewWindow.h"
#include "shapefile/PathExtension.h"
#include "shell/Application.h"
#include "shell/CommandLine.h"

int main(int argc, char* argv[]) {
    using korvel::CommandLine;
    // --version and --help answer before Qt starts, so also where there is no display.
    QStringList raw;
    for (int i = 1; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    // Any other result, an error included, is passed over here, since Qt's own options are still
    // in the list; the second parse decides.
    const CommandLine early = korvel::ParseCommandLine(raw);
    if (early.mode == CommandLine::Mode::Version || early.mode == CommandLine::Mode::Help) {
        korvel::PrintText(stdout, early.mode == CommandLine::Mode::Version
                                      ? korvel::VersionText()
                                      : QString::fromUtf8(korvel::kCommandLineHelp));
        return 0;
    }

    // Needs argv whole, so it runs before QApplication takes its options out.
    korvel::RestartWithLargePages(argv);
    QApplication app(argc, argv);
    korvel::InitApplication(app);
    // Read again without Qt's own options (-platform, -style ...), which QApplication took.
    const CommandLine line = korvel::ParseCommandLine(app.arguments().mid(1));
    if (line.mode == CommandLine::Mode::Error) {
        korvel::PrintText(stderr, QStringLiteral("korvel: ") + line.error + u'\n' +
                                      QString::fromUtf8(korvel::kCommandLineHelp));
        return korvel::kExitUsage;
    }

    if (line.mode == CommandLine::Mode::Preview) {
        // The preview alone, as a file manager's プレビュー action opens it.
        korvel::PreviewWindow preview;
        // Closing the last visible window with this attribute ends exec(), and so the program.
        preview.setAttribute(Qt::WA_QuitOnClose);
        auto base = [](const QString& file) {
            // A relative name counts from the working directory: in /data, roads.shp becomes
            // /data/roads.shp before ChosenBaseName sees it.
            return korvel::FromFileName(
                korvel::ChosenBaseName(korvel::ToFileName(QDir::current().absoluteFilePath(file))));
        };
        if (line.files.size() == 2)
            preview.showPair(base(line.files[0]), base(line.files[1]));
        else
            preview.showSet(base(line.file));
        preview.show();
        return app.exec();
    }

    TKorvelF form;
    KorvelF = &form;
    form.QuitOnTerminationSignals();
    form.show();
    // Comes after show(), so that a message box about the file has a visible parent.
    if (line.mode == CommandLine::Mode::Open)
        form.OpenFromCommandLine(line.file);
    else if (line.mode == CommandLine::Mode::Batch)
        form.OpenBatch(line.files);
    const int status = app.exec();
    // The form lives on this stack frame; the global pointer must not outlast it.
    KorvelF = nullptr;
    return status;
}

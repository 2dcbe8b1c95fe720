#pragma once

#include <QString>
#include <QStringList>

namespace korvel {

// What the window's command line asks for: `korvel [FILE]`, `korvel --version`,
// `korvel --help`. Qt's own options are taken out by QApplication before this.
struct CommandLine {
    enum class Mode {
        Window,  // no file: the window as it starts
        Open,    // the window, with `file` opened as the source as 参照 does
        Batch,   // the window and its batch box, with the sets of `files` listed
        Preview, // the preview window (プレビュー) of `file` alone, or of `files` side by side
        Version, // print kVersionText, no window
        Help,    // print kCommandLineHelp, no window
        Error,   // print `error` and kCommandLineHelp, exit with kExitUsage
    };
    Mode mode = Mode::Window;
    QString file;
    QStringList files; // Batch: the files and folders named
    QString error;
};

// `args` without the program name. "--help", then "--version", answer whatever
// else is given; "--" ends the options, so that a file named "-x.shp" can be opened.
// One file opens it; several names, or one folder, open the batch box, as does
// "--batch" with whatever is named (nothing: the box empty, as the desktop entry's
// 一括変換 action opens it).
// "--preview FILE" shows the set's preview window alone; "--preview SOURCE TARGET"
// shows two sets side by side, as after a conversion.
CommandLine ParseCommandLine(const QStringList& args);

// "korvel 0.1" and the licence, as --version prints it.
QString VersionText();

extern const char* const kCommandLineHelp;
inline constexpr int kExitUsage = 2;

} // namespace korvel

/*
 * Turns the program's arguments into one CommandLine value that says what to start, and holds the
 * help and version texts. Parsing has two stages: a loop sorts the arguments into flags and file
 * names, then a chain of tests picks one mode from what was gathered. The order of options
 * therefore does not matter; the order of the tests does. Nothing is printed or opened here,
 * though the file system is asked whether names are folders.
 */
#include "shell/CommandLine.h"

#include <QFileInfo>

#include <algorithm>

#include "KorvelVersion.h"

namespace korvel {

const char* const kCommandLineHelp = "使い方: korvel [SOURCE.shp]\n"
                                     "        korvel SOURCE.shp SOURCE.shp... | FOLDER...\n"
                                     "        korvel --batch [SOURCE.shp... | FOLDER...]\n"
                                     "        korvel --preview SOURCE.shp [TARGET.shp]\n"
                                     "        korvel --help | --version\n"
                                     "\n"
                                     "  SOURCE.shp   入力ファイル（.shp / .shx / .dbf）を開いた状態で起動する\n"
                                     "  複数のファイルやフォルダを指定すると、それらを一覧にした一括変換の画面を開く\n"
                                     "  --batch      一括変換の画面を開く（ファイルやフォルダを指定すると一覧にする）\n"
                                     "  --preview    SOURCE.shp の図形と情報をプレビューの画面で表示する\n"
                                     "               TARGET.shp も指定すると、変換前と変換後を並べて表示する\n"
                                     "  --help, -h   この説明を表示する\n"
                                     "  --version    バージョンを表示する\n";

QString VersionText() {
    // The three macros must be string literals, since they are joined with their neighbours at
    // compile time.
    return QStringLiteral("korvel " KORVEL_VERSION "\n" KORVEL_COPYRIGHT "\n" KORVEL_LICENSE_LINE "\n");
}

CommandLine ParseCommandLine(const QStringList& args) {
    QStringList files;
    bool help = false;
    bool version = false;
    bool preview = false;
    bool batch = false;
    // Keeps the first unknown option alone: "--foo --bar" reports --foo.
    QString unknown;
    bool optionsEnded = false;
    for (const QString& arg : args) {
        // "-" alone is a file name, as is everything after "--".
        if (optionsEnded || arg.size() < 2 || !arg.startsWith(u'-'))
            files << arg;
        else if (arg == QStringLiteral("--"))
            optionsEnded = true;
        else if (arg == QStringLiteral("--help") || arg == QStringLiteral("-h"))
            help = true;
        else if (arg == QStringLiteral("--version"))
            version = true;
        else if (arg == QStringLiteral("--preview"))
            preview = true;
        else if (arg == QStringLiteral("--batch"))
            batch = true;
        else if (unknown.isEmpty())
            unknown = arg;
    }
    // Starts in Mode::Window, which stays when no branch below applies, as with no arguments.
    CommandLine line;
    if (help || version) {
        line.mode = help ? CommandLine::Mode::Help : CommandLine::Mode::Version;
    } else if (!unknown.isEmpty()) {
        // Tested before the file names, so "--foo a.shp" is an error and does not open a.shp.
        line.mode = CommandLine::Mode::Error;
        line.error = QStringLiteral("不明なオプション: %1").arg(unknown);
    } else if (preview && batch) {
        line.mode = CommandLine::Mode::Error;
        line.error = QStringLiteral("--preview と --batch は一緒には使えません");
    } else if (preview) {
        const bool folder =
            std::any_of(files.begin(), files.end(), [](const QString& f) { return QFileInfo(f).isDir(); });
        // The count is checked before files.front() is used below, which needs a list that is not
        // empty.
        if (files.isEmpty() || files.size() > 2 || folder) {
            line.mode = CommandLine::Mode::Error;
            line.error = QStringLiteral("--preview にはシェープファイルを一つか二つ（変換前と変換後）指定してください");
        } else {
            line.mode = CommandLine::Mode::Preview;
            line.file = files.front();
            line.files = files;
        }
    } else if (batch || files.size() > 1 || (files.size() == 1 && QFileInfo(files.front()).isDir())) {
        line.mode = CommandLine::Mode::Batch;
        line.files = files;
    } else if (files.size() == 1) {
        // A single name that does not exist also ends here, since isDir() is false for it.
        line.mode = CommandLine::Mode::Open;
        line.file = files.front();
    }
    return line;
}

} // namespace korvel

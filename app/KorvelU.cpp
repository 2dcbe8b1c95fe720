#include "KorvelU.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QSettings>
#include <QShortcut>
#include <QTextBlock>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <system_error>

#include "ConvertShapeFile.h"
#include "FileErrorText.h"
#include "InspectSource.h"
#include "ShapeTypes.h"
#include "batch/BatchBox.h"
#include "batch/BatchPlan.h"
#include "conversion/BackgroundConversion.h"
#include "conversion/ConversionProgressDialog.h"
#include "dialogs/AboutBox.h"
#include "dialogs/FileDialog.h"
#include "dialogs/MessageBox.h"
#include "platform/NativeText.h"
#include "platform/Platform.h"
#include "preview/PreviewWindow.h"
#include "shapefile/PathExtension.h"
#include "shell/Application.h"
#include "shell/ButtonKeys.h"
#include "shell/FileDrops.h"
#include "shell/Settings.h"
#include "text/FailureReason.h"
#include "ui_KorvelU.h"

using korvel::FileDropAction;
using korvel::FromFileName;
using korvel::MessageBox;
using korvel::ToFileName;

TKorvelF* KorvelF = nullptr;

const QString TKorvelF::kShapeFileFilter = QStringLiteral("Shape files (*.shp)|*.SHP|Alls files (*.*)|*.*");

namespace {

std::unique_ptr<Ui::TKorvelF> BuildControls(QWidget* form) {
    auto ui = std::make_unique<Ui::TKorvelF>();
    ui->setupUi(form);
    return ui;
}

// What a screen reader says of each control, beside what the window shows: the
// name boxes take their captions' text, the lists and the run log a name of their
// own, and the two 参　照 buttons say which file each one picks.
void NameControls(Ui::TKorvelF& ui) {
    ui.Label1->setBuddy(ui.Edit1);
    ui.Label2->setBuddy(ui.Edit2);
    const QString sourceTypes = QStringLiteral("入力のタイプ");
    const QString targetTypes = QStringLiteral("変換後のタイプ");
    ui.ComboBox1->setAccessibleName(sourceTypes);
    ui.ComboBox2->setAccessibleName(targetTypes);
    // The text box inside each list is heard on its own when it has the focus.
    ui.ComboBox1->lineEdit()->setAccessibleName(sourceTypes);
    ui.ComboBox2->lineEdit()->setAccessibleName(targetTypes);
    ui.Memo1->setAccessibleName(QStringLiteral("実行ログ"));
    struct Button {
        QPushButton* button;
        const char16_t* does;
    };
    for (const Button& b : {Button{ui.Button1, u"入力ファイルを選ぶ"}, Button{ui.Button2, u"出力ファイルを選ぶ"},
                            Button{ui.Button3, u"コルヴェル変換を閉じる"}, Button{ui.Button4, u"変換を実行する"}}) {
        b.button->setAccessibleDescription(QString::fromUtf16(b.does));
        b.button->setToolTip(QString::fromUtf16(b.does));
    }
}

// A drag names its file by the bytes of a URL. Bytes that are no text in the
// system's encoding come out of QUrl as U+FFFD, which names another file or none.
bool UrlNamesItsFile(const QUrl& url) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString text = url.path(QUrl::FullyDecoded);
    return korvel::EncodedFileName(text) == bytes && korvel::IsFaithfulFileName(text);
}

struct DroppedFile {
    QString path;
    bool faithful = true; // see UrlNamesItsFile
};

// The local file that a drag carries, when it carries just one and that is a
// shape file's geometry, index or attribute file (any letter case).
std::optional<DroppedFile> DroppedShapeFile(const QMimeData& data) {
    const QList<QUrl> urls = data.urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return std::nullopt;
    const QFileInfo file(urls.front().toLocalFile());
    if (file.isDir() || !korvel::IsSetFileSuffix(file.suffix()))
        return std::nullopt;
    return DroppedFile{file.filePath(), UrlNamesItsFile(urls.front())};
}

// What a drag brings the batch box: two or more local names, or a folder, of which
// the folders and the shape files' files are taken (the rest of a selection, a
// .prj or a readme, is left out). Empty: no batch.
QStringList DroppedBatch(const QMimeData& data) {
    const QStringList paths = korvel::DroppedFoldersAndSets(data);
    const bool folder =
        std::any_of(paths.begin(), paths.end(), [](const QString& path) { return QFileInfo(path).isDir(); });
    if (data.urls().size() < 2 && !folder)
        return {};
    return paths;
}

QString UnrepresentableName(const QString& name) { return korvel::UnfaithfulNameText(korvel::NativeFileName(name)); }

// Said after the core's refusal of the source's type when the source was typed,
// not read: the lists are still those of another file, or of none.
QString UnreadSourceNote(const QString& typed, const QString& read) {
    const QString lists = read.isEmpty() ? QStringLiteral("タイプの一覧はこのファイルのものではありません")
                                         : QStringLiteral("タイプの一覧は前に読み込んだ「%1」のものです").arg(read);
    return QStringLiteral("「%1」は読み込んでいないため、%2。入力ファイルは参照で選ぶと読み込みます").arg(typed, lists);
}

// The folder of a name in a name box, when that folder exists. A relative name
// counts from the working directory, as the core reads it.
std::optional<QString> ExistingFolderOf(const QString& name) {
    if (name.isEmpty())
        return std::nullopt;
    const QString folder = QFileInfo(name).absolutePath();
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

// Input that a user gives a control; none reaches the window's controls while the
// progress box is up.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

} // namespace

TKorvelF::TKorvelF(QWidget* parent)
    : QWidget(parent), ui(BuildControls(this)), sourceTypes_(ui->ComboBox1), targetTypes_(ui->ComboBox2),
      log_(ui->Memo1) {
    // A fixed dialog-style frame: system menu, minimise and close, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(430, 271);
    move(280, 118);

    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    // Typed type names count with their case, as chosen ones do: without this Qt
    // would swap a typed "shpt_arc" for the entry "SHPT_ARC" when the box loses focus.
    for (QComboBox* box : {ui->ComboBox1, ui->ComboBox2})
        box->completer()->setCaseSensitivity(Qt::CaseSensitive);

    korvel::InstallFontSubstitutes();
    setFont(korvel::UiFont());
    // The captions size themselves to their text, so that no font cuts them short.
    ui->Label1->adjustSize();
    ui->Label2->adjustSize();

    NameControls(*ui);
    korvel::ClickButtonsOnEnter(this);

    connect(ui->Button1, &QPushButton::clicked, this, &TKorvelF::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TKorvelF::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TKorvelF::Button3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TKorvelF::Button4Click);

    // Files dropped anywhere on the window, its boxes included, come here; a box
    // keeps its own handling of dragged text.
    setAcceptDrops(true);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    setWindowIcon(korvel::ApplicationIcon());
    // The version and licence, without a control of their own: F1, or the context
    // menu of the window's face and captions.
    auto* about = new QShortcut(QKeySequence::HelpContents, this);
    connect(about, &QShortcut::activated, this, [this] { korvel::ShowAboutBox(this); });
    // The batch box: Ctrl+B, or the context menu.
    auto* batch = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), this);
    connect(batch, &QShortcut::activated, this, [this] { OpenBatch(); });
    // The preview of the source, and of source and target after a conversion.
    auto* preview = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    connect(preview, &QShortcut::activated, this, [this] { OpenPreview(); });
    auto* previewBoth = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), this);
    connect(previewBoth, &QShortcut::activated, this, [this] { OpenPreview(true); });
    // A session that ends stops a conversion as closing the window does.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TKorvelF::EndSession);

    FormCreate();
    lastFolder_ = korvel::UserSettings()->value(korvel::settings::kLastFolder).toString();
}

TKorvelF::~TKorvelF() {
    // A conversion still running is stopped and its worker joined before the
    // window goes: the worker then removes its temporary files itself.
    conversion_.reset();
    batch_.reset();
    preview_.reset();
}

bool TKorvelF::isBusy() const { return isConverting() || (batch_ && batch_->isRunning()); }

void TKorvelF::BatchEnded() {
    if (closeAfterConversion_) {
        closeAfterConversion_ = false;
        close();
    }
}

template <typename Body>
void TKorvelF::RunHandler(Body&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        const std::optional<std::string> text = korvel::FileErrorText(e);
        MessageBox::show(this, QMessageBox::Critical,
                         text ? korvel::FromUtf8(*text) : QString::fromLocal8Bit(e.what()));
    }
}

template <typename Body>
void TKorvelF::StartWork(Body&& body) {
    // One conversion at a time, and no other file opened meanwhile: shapelib 1.5.0
    // keeps one process-wide flag, the byte order, that SHPOpenLL and SHPCreateLL
    // write, so an inspection opening a file beside the worker would race with it.
    // The batch box's listing opens files on a thread of its own: nothing starts
    // here until it has ended (it takes a moment even for thousands of sets).
    if (isBusy() || (batch_ && batch_->isListing()))
        return;
    RunHandler(std::forward<Body>(body));
}

void TKorvelF::FormCreate() {
    ui->Edit1->clear();
    ui->Edit2->clear();
    ui->Memo1->setPlainText(QStringLiteral("開始"));
    for (korvel::ComboBoxTypeList* list : {&sourceTypes_, &targetTypes_}) {
        list->clear();
        for (const std::string& name : korvel::InitialTypeNames())
            list->add(name);
        list->selectFirst();
    }
}

bool TKorvelF::RefuseUnfaithfulName(const QString& name) {
    if (korvel::IsFaithfulFileName(name))
        return false;
    MessageBox::show(this, QMessageBox::NoIcon, UnrepresentableName(name));
    return true;
}

QString TKorvelF::OpenDialogFolder() const {
    if (const std::optional<QString> folder = ExistingFolderOf(ui->Edit1->text()))
        return *folder;
    if (!lastFolder_.isEmpty() && QFileInfo(lastFolder_).isDir())
        return lastFolder_;
    return {};
}

QString TKorvelF::SaveDialogFolder() const {
    if (const std::optional<QString> folder = ExistingFolderOf(ui->Edit2->text()))
        return *folder;
    return OpenDialogFolder();
}

void TKorvelF::RememberFolderOf(const QString& path) {
    lastFolder_ = QFileInfo(path).absolutePath();
    korvel::UserSettings()->setValue(korvel::settings::kLastFolder, lastFolder_);
}

void TKorvelF::OpenSource(const QString& path) {
    RememberFolderOf(path);
    ui->Edit1->setText(FromFileName(korvel::ChosenBaseName(ToFileName(path))));
    readSource_ = ui->Edit1->text();
    korvel::InspectSource(ToFileName(readSource_), sourceTypes_, targetTypes_, log_);
    if (preview_ && preview_->isVisible())
        preview_->showSet(ui->Edit1->text());
}

void TKorvelF::OpenPreview(bool withTarget) {
    const QString source = ui->Edit1->text();
    ShowInPreview(source, withTarget && convertedSource_ == source ? convertedTarget_ : QString(), true);
}

void TKorvelF::ShowInPreview(const QString& source, const QString& target, bool open) {
    // Following: only an open preview, and only to another set.
    if (!open && !(preview_ && preview_->isVisible() && !preview_->shows(source, target)))
        return;
    if (!preview_)
        preview_ = std::make_unique<korvel::PreviewWindow>(this);
    if (target.isEmpty())
        preview_->showSet(source);
    else
        preview_->showPair(source, target);
    if (!open)
        return;
    preview_->show();
    preview_->raise();
    preview_->activateWindow();
}

void TKorvelF::NameTarget(const QString& path) {
    RememberFolderOf(path);
    ui->Edit2->setText(FromFileName(korvel::ChosenBaseName(ToFileName(path))));
}

void TKorvelF::Button1Click() {
    StartWork([this] {
        const QString chosen =
            korvel::FileDialog::instance().getOpenFileName(this, kShapeFileFilter, OpenDialogFolder());
        if (chosen.isEmpty() || RefuseUnfaithfulName(chosen))
            return;
        OpenSource(chosen);
    });
}

void TKorvelF::Button2Click() {
    StartWork([this] {
        const QString chosen =
            korvel::FileDialog::instance().getSaveFileName(this, kShapeFileFilter, SaveDialogFolder());
        if (chosen.isEmpty() || RefuseUnfaithfulName(chosen))
            return;
        NameTarget(chosen);
        // The dialog asks before it gives the name of a file that is there.
        confirmedTarget_ = QFileInfo::exists(chosen) ? ui->Edit2->text() : QString();
    });
}

void TKorvelF::OpenFromCommandLine(const QString& path) {
    StartWork([&] {
        if (RefuseUnfaithfulName(path))
            return;
        // A full name, as the open dialog gives.
        OpenSource(QDir::current().absoluteFilePath(path));
    });
}

void TKorvelF::OpenBatch(const QStringList& paths) {
    // While the box lists, what is added is listed after it.
    if (isBusy())
        return;
    RunHandler([&] {
        if (!batch_) {
            batch_ = std::make_unique<korvel::BatchBox>([this] { return isConverting(); }, this);
            connect(batch_.get(), &korvel::BatchBox::batchFinished, this, &TKorvelF::BatchEnded);
            connect(batch_.get(), &korvel::BatchBox::previewRequested, this, &TKorvelF::ShowInPreview);
        }
        batch_->show();
        batch_->raise();
        batch_->activateWindow();
        batch_->AddPaths(paths);
    });
}

// During a conversion this stops it, and the window closes once it has stopped.
void TKorvelF::Button3Click() { close(); }

void TKorvelF::Button4Click() {
    StartWork([this] {
        const QString sourceType = ui->ComboBox1->currentText();
        const QString targetType = ui->ComboBox2->currentText();
        if (sourceType == targetType) {
            MessageBox::show(this, QMessageBox::NoIcon, QStringLiteral("変換前と変換後のタイプの指定が同じです"));
            return;
        }
        // The type written is the one picked (or typed) from the target list.
        std::optional<std::int32_t> code;
        if (ui->ComboBox2->findText(targetType, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
            code = korvel::ShapeTypeCode(korvel::ToUtf8(targetType));
        if (!code) {
            MessageBox::show(this, QMessageBox::NoIcon, QStringLiteral("変換後のタイプの指定が一覧にありません"));
            return;
        }
        // Typed (or pasted) names too: a pasted name may carry U+FFFD for bytes that
        // some program could not show.
        if (RefuseUnfaithfulName(ui->Edit1->text()) || RefuseUnfaithfulName(ui->Edit2->text()))
            return;
        if (!MayReplaceTarget(ui->Edit2->text()))
            return;
        // Set here, before the worker starts, which reads it once.
        korvel::TargetShapeType = *code;
        progress_ = std::make_unique<korvel::ConversionProgressDialog>(this, [this] {
            if (conversion_)
                conversion_->cancel();
        });
        conversion_ = std::make_unique<korvel::BackgroundConversion>(ToFileName(ui->Edit1->text()),
                                                                     ToFileName(ui->Edit2->text()));
        // Queued: the worker sends these; they arrive here in the order it sent them.
        const QString source = ui->Edit1->text();
        const bool sourceRead = !readSource_.isEmpty() && source == readSource_;
        connect(
            conversion_.get(), &korvel::BackgroundConversion::logged, this,
            [this, sourceRead, source, read = readSource_](const QString& line) {
                ui->Memo1->appendPlainText(line);
                if (!sourceRead && korvel::IsTypeRefusalReason(korvel::ToUtf8(line)))
                    ui->Memo1->appendPlainText(UnreadSourceNote(source, read));
            },
            Qt::QueuedConnection);
        connect(
            conversion_.get(), &korvel::BackgroundConversion::progressed, this,
            [this](int done, int total) { progress_->report(done, total); }, Qt::QueuedConnection);
        connect(conversion_.get(), &korvel::BackgroundConversion::finished, this, &TKorvelF::ConversionEnded,
                Qt::QueuedConnection);
        try {
            conversion_->start();
        } catch (...) {
            // No thread to be had: nothing runs, and the window must not wait for it.
            conversion_.reset();
            progress_.reset();
            throw;
        }
    });
}

bool TKorvelF::MayReplaceTarget(const QString& target) {
    const bool confirmed = !confirmedTarget_.isEmpty() && target == confirmedTarget_;
    const std::vector<std::string> existing = korvel::batch::ExistingTargetFiles(ToFileName(target));
    if (!existing.empty() && !confirmed) {
        const QString question = QStringLiteral("「%1」は既に存在します。置き換えますか？")
                                     .arg(QDir::toNativeSeparators(FromFileName(existing.front())));
        if (MessageBox::show(this, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::No) != QMessageBox::Yes)
            return false;
    }
    confirmedTarget_.clear();
    return true;
}

void TKorvelF::EndSession() {
    // Without a conversion there is nothing to keep: the session manager ends the
    // program itself, and a request that only saves the session leaves it open.
    if (!isBusy())
        return;
    // The session manager waits for this to return: wait here until the
    // conversion has stopped and removed what it wrote; the window then closes.
    QEventLoop stopped;
    connect(this, &TKorvelF::conversionFinished, &stopped, &QEventLoop::quit);
    if (batch_)
        connect(batch_.get(), &korvel::BatchBox::batchFinished, &stopped, &QEventLoop::quit);
    close();
    if (isBusy())
        stopped.exec();
}

void TKorvelF::ConversionEnded() {
    // The run log is complete (its lines were sent before this); the error box
    // comes before a close asked for meanwhile, the signal last.
    const std::exception_ptr error = conversion_->join();
    conversion_.reset();
    progress_.reset();
    if (!error && ui->Memo1->document()->lastBlock().text() == korvel::FromUtf8(korvel::kDoneLine)) {
        convertedSource_ = ui->Edit1->text();
        convertedTarget_ = ui->Edit2->text();
        if (preview_ && preview_->isVisible())
            preview_->showPair(convertedSource_, convertedTarget_);
    }
    RunHandler([&] {
        if (error)
            std::rethrow_exception(error);
    });
    if (closeAfterConversion_) {
        closeAfterConversion_ = false;
        close();
    }
    emit conversionFinished();
}

void TKorvelF::QuitOnTerminationSignals() {
    korvel::OnTerminationSignals(this, [this] {
        if (isConverting()) {
            connect(this, &TKorvelF::conversionFinished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            close();
            return;
        }
        close();
        QCoreApplication::quit();
    });
}

void TKorvelF::closeEvent(QCloseEvent* event) {
    if (isConverting()) {
        // Stop the conversion, which then removes what it has written; the
        // window closes once its worker has ended.
        conversion_->cancel();
        closeAfterConversion_ = true;
        event->ignore();
        return;
    }
    if (batch_ && batch_->isRunning()) {
        // The batch stops like 中止; the window closes once the set it was
        // converting is put back.
        batch_->Stop();
        closeAfterConversion_ = true;
        event->ignore();
        return;
    }
    // The boxes go with the window: the program ends with its main window.
    if (batch_)
        batch_->close();
    if (preview_)
        preview_->close();
    QWidget::closeEvent(event);
}

void TKorvelF::HandleFileDrop(QDropEvent* event, DropOn where) {
    // Refused unless StartWork takes it: no drag is accepted during a conversion.
    event->ignore();
    StartWork([&] {
        const std::optional<DroppedFile> file = DroppedShapeFile(*event->mimeData());
        const Qt::DropAction action = FileDropAction(event->possibleActions());
        if (!file && where == DropOn::Source && action != Qt::IgnoreAction) {
            // Several sets, or a folder: the batch box lists them.
            const QStringList batch = DroppedBatch(*event->mimeData());
            if (batch.isEmpty())
                return;
            event->setDropAction(action);
            event->accept();
            if (event->type() == QEvent::Drop)
                OpenBatch(batch);
            return;
        }
        if (!file || action == Qt::IgnoreAction)
            return;
        event->setDropAction(action);
        event->accept();
        if (event->type() != QEvent::Drop)
            return;
        if (!file->faithful) {
            MessageBox::show(this, QMessageBox::NoIcon, UnrepresentableName(file->path));
            return;
        }
        if (where == DropOn::Target)
            NameTarget(file->path);
        else
            OpenSource(file->path);
    });
}

// A drag the target box refused comes on to the window: it stays the target box's.
TKorvelF::DropOn TKorvelF::DropPlace(const QDropEvent* event) const {
    const QWidget* at = childAt(event->position().toPoint());
    return at && (at == ui->Edit2 || ui->Edit2->isAncestorOf(at)) ? DropOn::Target : DropOn::Source;
}

void TKorvelF::dragEnterEvent(QDragEnterEvent* event) { HandleFileDrop(event, DropPlace(event)); }

void TKorvelF::dragMoveEvent(QDragMoveEvent* event) { HandleFileDrop(event, DropPlace(event)); }

void TKorvelF::dropEvent(QDropEvent* event) { HandleFileDrop(event, DropPlace(event)); }

void TKorvelF::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    connect(menu.addAction(QString::fromUtf16(korvel::kAboutCaption) + QStringLiteral("(&A)")), &QAction::triggered,
            this, [this] { korvel::ShowAboutBox(this); });
    QAction* batch = menu.addAction(QStringLiteral("一括変換…(&B)"));
    batch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    // The way in the window itself does not show: said where the menu names it.
    batch->setToolTip(QStringLiteral("複数のシェープファイルやフォルダをまとめて変換します（Ctrl+B、"
                                     "フォルダや複数のファイルのドロップでも開きます）"));
    menu.setToolTipsVisible(true);
    connect(batch, &QAction::triggered, this, [this] { OpenBatch(); });
    QAction* preview = menu.addAction(QStringLiteral("プレビュー…(&P)"));
    preview->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(preview, &QAction::triggered, this, [this] { OpenPreview(); });
    QAction* both = menu.addAction(QStringLiteral("変換前と変換後のプレビュー…(&R)"));
    both->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    both->setEnabled(!convertedTarget_.isEmpty() && convertedSource_ == ui->Edit1->text());
    connect(both, &QAction::triggered, this, [this] { OpenPreview(true); });
    menu.exec(event->globalPos());
}

bool TKorvelF::eventFilter(QObject* watched, QEvent* event) {
    // While the progress box is up, the controls take no input, as under a modal
    // box; the window itself still takes its close box (see closeEvent).
    if (IsUserInput(event->type()) && progress_ && progress_->dialog() && progress_->dialog()->isVisible())
        return true;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Dragged text (no files) is the box's own business.
        if (!drop->mimeData()->hasUrls())
            break;
        HandleFileDrop(drop, watched == ui->Edit2 ? DropOn::Target : DropOn::Source);
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

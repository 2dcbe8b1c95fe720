#include "KorvelU.h"

#include <QComboBox>
#include <QCompleter>
#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>

#include <exception>

#include "Application.h"
#include "BaseName.h"
#include "ConvertShapeFile.h"
#include "FileDialog.h"
#include "InspectSource.h"
#include "MessageBox.h"
#include "NativeText.h"
#include "ShapeTypes.h"
#include "ui_KorvelU.h"

using korvel::FromFileName;
using korvel::MessageBox;
using korvel::ToFileName;

TKorvelF* KorvelF = nullptr;

const QString TKorvelF::kShapeFileFilter =
    QStringLiteral("Shape files (*.shp)|*.SHP|Alls files (*.*)|*.*");

namespace {

std::unique_ptr<Ui::TKorvelF> BuildControls(QWidget* form) {
    auto ui = std::make_unique<Ui::TKorvelF>();
    ui->setupUi(form);
    return ui;
}

} // namespace

TKorvelF::TKorvelF(QWidget* parent)
    : QWidget(parent),
      ui(BuildControls(this)),
      sourceTypes_(ui->ComboBox1),
      targetTypes_(ui->ComboBox2),
      log_(ui->Memo1) {
    // A fixed dialog-style frame: system menu, minimise and close, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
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
    QFont font(QString::fromUtf16(korvel::kUiFontFamily));
    font.setPixelSize(korvel::kUiFontPixelSize);
    setFont(font);
    // The captions size themselves to their text, so that no font cuts them short.
    ui->Label1->adjustSize();
    ui->Label2->adjustSize();

    connect(ui->Button1, &QPushButton::clicked, this, &TKorvelF::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TKorvelF::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TKorvelF::Button3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TKorvelF::Button4Click);

    FormCreate();
}

TKorvelF::~TKorvelF() = default;

template <typename Body>
void TKorvelF::RunHandler(Body&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        MessageBox::show(this, QMessageBox::Critical, QString::fromLocal8Bit(e.what()));
    }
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

void TKorvelF::Button1Click() {
    RunHandler([this] {
        const QString chosen = korvel::FileDialog::instance().getOpenFileName(this, kShapeFileFilter);
        if (chosen.isEmpty())
            return;
        ui->Edit1->setText(FromFileName(korvel::RemoveExtension(ToFileName(chosen))));
        korvel::InspectSource(ToFileName(ui->Edit1->text()), sourceTypes_, targetTypes_, log_);
    });
}

void TKorvelF::Button2Click() {
    RunHandler([this] {
        const QString chosen = korvel::FileDialog::instance().getSaveFileName(this, kShapeFileFilter);
        if (chosen.isEmpty())
            return;
        ui->Edit2->setText(FromFileName(korvel::RemoveExtension(ToFileName(chosen))));
    });
}

void TKorvelF::Button3Click() { close(); }

void TKorvelF::Button4Click() {
    RunHandler([this] {
        const QString sourceType = ui->ComboBox1->currentText();
        const QString targetType = ui->ComboBox2->currentText();
        if (sourceType == targetType) {
            MessageBox::show(this, QMessageBox::NoIcon,
                             QStringLiteral("変換前と変換後のタイプの指定が同じです"));
            return;
        }
        // The type written is the one picked (or typed) from the target list.
        std::optional<std::int32_t> code;
        if (ui->ComboBox2->findText(targetType, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
            code = korvel::ShapeTypeCode(korvel::ToUtf8(targetType));
        if (!code) {
            MessageBox::show(this, QMessageBox::NoIcon,
                             QStringLiteral("変換後のタイプの指定が一覧にありません"));
            return;
        }
        korvel::TargetShapeType = *code;
        korvel::ConvertShapeFile(ToFileName(ui->Edit1->text()), ToFileName(ui->Edit2->text()),
                                 log_);
    });
}

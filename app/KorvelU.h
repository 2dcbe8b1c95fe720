#pragma once

#include <QWidget>

#include <memory>

#include "ComboBoxTypeList.h"
#include "MemoRunLog.h"

namespace Ui {
class TKorvelF;
}

// The tool's one window: source and target names, their browse buttons, the two
// type lists, the convert and close buttons and the run log.
class TKorvelF : public QWidget {
    Q_OBJECT

public:
    explicit TKorvelF(QWidget* parent = nullptr);
    ~TKorvelF() override;

    // The filter of both file dialogs.
    static const QString kShapeFileFilter;

public slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

private:
    void FormCreate();

    // Runs a click handler's body. An error escaping it ends the handler and is
    // shown in the error box; the window carries on.
    template <typename Body>
    void RunHandler(Body&& body);

    std::unique_ptr<Ui::TKorvelF> ui;
    korvel::ComboBoxTypeList sourceTypes_;
    korvel::ComboBoxTypeList targetTypes_;
    korvel::MemoRunLog log_;
};

// The main window, from start-up until the program ends.
extern TKorvelF* KorvelF;

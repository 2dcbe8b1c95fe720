#include <QApplication>

#include "Application.h"
#include "KorvelU.h"
#include "LargePages.h"

int main(int argc, char* argv[]) {
    korvel::RestartWithLargePages(argv);
    QApplication app(argc, argv);
    korvel::InitApplication(app);

    TKorvelF form;
    KorvelF = &form;
    form.show();
    const int status = app.exec();
    KorvelF = nullptr;
    return status;
}

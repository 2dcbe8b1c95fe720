#include "ComboBoxTypeList.h"

#include <QComboBox>

#include "ShapeTypes.h"
#include "platform/NativeText.h"
#include "text/ShapeTypeWords.h"

namespace korvel {

void ComboBoxTypeList::clear() {
    box_->clear();
    // Removing the items leaves whatever the user had typed.
    box_->clearEditText();
}

void ComboBoxTypeList::add(const std::string& name) {
    box_->addItem(FromUtf8(name));
    // What the type holds, for the pointer's tip and for a screen reader.
    if (const auto code = ShapeTypeCode(name)) {
        const QString kind = FromUtf8(ShapeTypeKind(*code));
        const int item = box_->count() - 1;
        box_->setItemData(item, kind, Qt::ToolTipRole);
        box_->setItemData(item, kind, Qt::AccessibleDescriptionRole);
    }
}

void ComboBoxTypeList::selectFirst() {
    if (box_->count() > 0)
        box_->setCurrentIndex(0);
}

std::string ComboBoxTypeList::text() const { return ToUtf8(box_->currentText()); }

} // namespace korvel

#include "ComboBoxTypeList.h"

#include <QComboBox>

#include "platform/NativeText.h"

namespace korvel {

void ComboBoxTypeList::clear() {
    box_->clear();
    // Removing the items leaves whatever the user had typed.
    box_->clearEditText();
}

void ComboBoxTypeList::add(const std::string& name) { box_->addItem(FromUtf8(name)); }

void ComboBoxTypeList::selectFirst() {
    if (box_->count() > 0)
        box_->setCurrentIndex(0);
}

std::string ComboBoxTypeList::text() const { return ToUtf8(box_->currentText()); }

} // namespace korvel

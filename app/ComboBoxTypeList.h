#pragma once

#include "TypeList.h"

class QComboBox;

namespace korvel {

// One of the window's editable type drop-downs, as the core's type list.
class ComboBoxTypeList final : public TypeList {
public:
    explicit ComboBoxTypeList(QComboBox* box) : box_(box) {}

    void clear() override;
    void add(const std::string& name) override;
    void selectFirst() override;
    std::string text() const override;

private:
    QComboBox* box_;
};

} // namespace korvel

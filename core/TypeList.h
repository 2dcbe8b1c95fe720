#pragma once

#include <string>

namespace korvel {

// A drop-down list with an editable text, as the core sees it: the window's
// source and target type lists. clear() empties both the items and the text;
// selectFirst() on an empty list selects nothing and leaves the text empty.
class TypeList {
public:
    virtual ~TypeList() = default;
    virtual void clear() = 0;
    virtual void add(const std::string& name) = 0;
    virtual void selectFirst() = 0;
    virtual std::string text() const = 0;
};

} // namespace korvel

/*
 * Keeps the type list's state in plain members, and reports each call to an optional callback
 * before acting on it.
 */
#include "MemoryControls.h"

namespace korvel::test {

void MemoryTypeList::clear() {
    if (onCall)
        onCall("clear");
    items.clear();
    selected = -1;
    typed.clear();
}

void MemoryTypeList::add(const std::string& name) {
    if (onCall)
        onCall("add " + name);
    items.push_back(name);
}

void MemoryTypeList::selectFirst() {
    if (onCall)
        onCall("selectFirst");
    // With no items, the earlier selection and text are kept.
    if (items.empty())
        return;
    selected = 0;
    typed = items[0];
}

} // namespace korvel::test

#pragma once

#include <QAccessible>

#include <set>

namespace lilanbao {

// Installs an accessibility interface factory the first time it is asked for, however often the
// widgets it serves are made.
inline void installAccessibleFactory(QAccessible::InterfaceFactory factory)
{
    static std::set<QAccessible::InterfaceFactory> installed;
    if (installed.insert(factory).second)
        QAccessible::installFactory(factory);
}

}  // namespace lilanbao

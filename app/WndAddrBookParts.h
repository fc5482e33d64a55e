// Small helpers of the address-book window (WndAddrBook.cpp, WndAddrBookSel.cpp): the program's own
// controls put in the place of the form's stand-ins, the item data roles of the contact tree, and
// checks on tree items that a posted message names. GUI thread only.
#pragma once

#include "app/StaticEx.h"
#include "app/XTreeCtrl.h"

#include <QLabel>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace addrbookui {

// Item data of the full tree: the group (tagAddrGroup*) of a root, the contact (_tagContactInfo*) of
// a contact; the search tree uses CXTreeCtrl::kUserIndexRole (a row of the contact table).
constexpr int kGroupRole = CXTreeCtrl::kSecondTextRole + 1;
constexpr int kContactRole = CXTreeCtrl::kSecondTextRole + 2;

// A control of type T in the place of the form's stand-in: same parent, place, name and visibility.
template <typename T> T* ReplaceControl(QWidget* standIn)
{
    if (!standIn)
        return nullptr;
    auto* control = new T(standIn->parentWidget());
    control->setGeometry(standIn->geometry());
    control->setObjectName(standIn->objectName());
    control->setVisible(!standIn->isHidden());
    delete standIn;
    return control;
}

// A label of the form as a CStaticEx, keeping its text.
inline CStaticEx* ReplaceLabel(QWidget* standIn)
{
    const auto* label = qobject_cast<QLabel*>(standIn);
    if (!label)
        return nullptr;
    const QString text = label->text();
    CStaticEx* replaced = ReplaceControl<CStaticEx>(standIn);
    replaced->setText(text);
    return replaced;
}

inline void MakeCheckable(QTreeWidgetItem* item)
{
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
}

// Whether the tree still holds the item (a posted message may name one a rebuild deleted).
inline bool IsItemOf(QTreeWidget* tree, const QTreeWidgetItem* item)
{
    if (!tree || !item)
        return false;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (*it == item)
            return true;
    return false;
}

} // namespace addrbookui

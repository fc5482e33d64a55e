// CXEdit: a one-line edit that also hands the Enter key to the window it sits in (so that window can
// act on Enter while the edit has the focus). GUI thread only.
#pragma once

#include <QLineEdit>

class CXEdit : public QLineEdit
{
public:
    explicit CXEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

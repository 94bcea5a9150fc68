#pragma once

#include "widgets/Window.h"

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QLabel;
class QRadioButton;
class QTabWidget;

// A captioned group of exclusive radio items; no item is selected at start.
class RadioGroup : public QGroupBox {
public:
    RadioGroup(const QString& caption, const QStringList& items, QWidget* parent);
    // The selected item's index, or -1.
    int itemIndex() const;
    QList<QRadioButton*> items() const { return m_items; }

private:
    QButtonGroup* m_group;
    QList<QRadioButton*> m_items;
};

// The about window: the makers, a contact address for each, and what may and may not be
// sent there. Reads and writes no file; keeps the system colour.
class TDev : public Window {
    Q_OBJECT
public:
    explicit TDev(Client& client);

    // The contact addresses, one per tab.
    static const QStringList Addresses;

    QTabWidget* T1 = nullptr;
    QGroupBox* GroupBox1 = nullptr; // "E-Mail:"
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    RadioGroup* RadioGroup1 = nullptr; // "Вы можете прислать на этот ящик"
    RadioGroup* RadioGroup2 = nullptr; // "Нельзя присылать"

    void T1Change();
};

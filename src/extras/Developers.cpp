/*
 * Builds a fixed-size window in which one set of controls serves three tabs, and a tab change only
 * swaps which address label is visible. The constructor creates the tabs, the labels and two radio
 * groups, then connects the tab signal to T1Change. RadioGroup lays its items out vertically and
 * reports the selected one by position.
 */
#include "extras/Developers.h"

#include "widgets/Controls.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

// Addresses under the reserved example domain: the window names no real mailbox.
const QStringList TDev::Addresses = {QStringLiteral("zs@example.org"), QStringLiteral("zed@example.org"),
                                     QStringLiteral("zu@example.org")};

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent),
      m_group(new QButtonGroup(this))
{
    auto* layout = new QVBoxLayout(this);
    for (const QString& text : items) {
        auto* item = new QRadioButton(text, this);
        // The id is the list's size before the append, so ids run 0, 1, 2 and equal each item's
        // position; adding after the append would shift them by one.
        m_group->addButton(item, int(m_items.size()));
        m_items.append(item);
        layout->addWidget(item);
    }
}

int RadioGroup::itemIndex() const
{
    // QButtonGroup gives -1 while no button is checked.
    return m_group->checkedId();
}

TDev::TDev(Client& client) : Window(client)
{
    controls::setUpWindow(this, "Dev", tr("About the program's developers . . ."), 426, 324,
                          controls::Opacity::Alpha200);
    move(329, 214);

    // One tab control whose three tabs share the same controls: the pages stay empty and
    // the controls stand on the tab control itself, above them.
    T1 = new QTabWidget(this);
    T1->setObjectName(QStringLiteral("T1"));
    T1->setGeometry(0, 0, 417, 289);
    for (const char* caption : {"Zidodi-Studio", "Zedadiz", "Zudazar"})
        T1->addTab(new QWidget, QLatin1String(caption));

    GroupBox1 = new QGroupBox(QStringLiteral("E-Mail:"), T1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 32, 401, 81);

    const QFont addressFont = controls::font("Times New Roman", 26, true, true);
    // Row i goes with Addresses[i] and tab i, so the three must keep the same order and count.
    const struct {
        QLabel** label;
        const char* name;
        QRect geometry;
    } labels[] = {
        {&Label1, "Label1", QRect(56, 16, 282, 41)},
        {&Label2, "Label2", QRect(40, 16, 330, 41)},
        {&Label3, "Label3", QRect(48, 16, 301, 41)},
    };
    for (int i = 0; i < 3; ++i) {
        QLabel* label = new QLabel(Addresses[i], GroupBox1);
        label->setObjectName(QLatin1String(labels[i].name));
        label->setGeometry(labels[i].geometry);
        label->setFont(addressFont);
        // The three labels overlap in the group box, so just one may show; the first matches the
        // tab selected at start.
        label->setVisible(i == 0);
        *labels[i].label = label;
    }

    RadioGroup1 = new RadioGroup(tr("You may send to this mailbox"),
                                 {tr("Your works"), tr("Reviews of the program"), tr("Wishes"), tr("Proposals"),
                                  tr("Links to books and programs")},
                                 T1);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setGeometry(8, 120, 209, 161);

    RadioGroup2 = new RadioGroup(
        tr("You may not send"),
        {tr("Spam and mailing lists"), tr("Internet junk"), tr("Dating"), tr("Advertisements"), tr("Other nonsense")},
        T1);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    RadioGroup2->setGeometry(224, 120, 177, 161);

    // Raised above the tab control's own page area, which would otherwise be able to cover them.
    for (QWidget* w :
         {static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(RadioGroup1), static_cast<QWidget*>(RadioGroup2)})
        w->raise();

    // Connected last: adding the first tab already emits currentChanged, and T1Change needs all
    // three labels to exist.
    connect(T1, &QTabWidget::currentChanged, this, &TDev::T1Change);
}

void TDev::T1Change()
{
    // The radio groups are left alone, so a selection made on one tab still stands on the others.
    const int tab = T1->currentIndex();
    Label1->setVisible(tab == 0);
    Label2->setVisible(tab == 1);
    Label3->setVisible(tab == 2);
}

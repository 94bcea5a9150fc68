/*
 * Builds a window of ready-made messages from one table and passes each choice on to the chat
 * window, m_client.CAT. The constructor turns every row of Buttons into a push button, stores it
 * in its member and connects its click method. Phrases replace the text of the chat's M3 line and
 * emoticons are added to its end, so neither writes to the log. Actions skip that line and are
 * announced at once through act. The texts used stand in the click methods, apart from the
 * captions in the table, so a change of wording has to be made in both places.
 */
#include "tools/Smile.h"

#include "chat/CHAT.h"
#include "store/files/Profile.h"
#include "store/formats/Codec.h"
#include "widgets/Client.h"
#include "widgets/Controls.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// The kind picks the font and nothing else. What a press does depends on the click method in the
// row, so changing the kind alone leaves the behaviour as it was.
enum class Kind { Phrase, Emoticon, Action, Hide };

struct ButtonRow {
    // Pointers to members let this constant table name fields and methods before a TQM exists; the
    // constructor applies them to its own object.
    QPushButton* TQM::*member;
    void (TQM::*click)();
    const char* name;
    const char* caption; // UTF-8; the ones marked for translation go through tr
    Kind kind;
    // Neighbours overlap by one pixel. Button1 starts at x 432 and is 57 wide, so it ends at 488,
    // the very column where Button2 starts.
    QRect geometry;
};

// In the order of the tab chain (the button numbers).
const ButtonRow Buttons[] = {
    {&TQM::Button1, &TQM::Button1Click, "Button1", ":-)", Kind::Emoticon, {432, 0, 57, 57}},
    {&TQM::Button2, &TQM::Button2Click, "Button2", ":-I", Kind::Emoticon, {488, 0, 57, 57}},
    {&TQM::Button3, &TQM::Button3Click, "Button3", ":-(", Kind::Emoticon, {544, 0, 57, 57}},
    {&TQM::Button4, &TQM::Button4Click, "Button4", ":-o", Kind::Emoticon, {432, 56, 57, 57}},
    {&TQM::Button5, &TQM::Button5Click, "Button5", ":-#", Kind::Emoticon, {544, 112, 57, 57}},
    {&TQM::Button6, &TQM::Button6Click, "Button6", ";-)", Kind::Emoticon, {544, 56, 57, 57}},
    {&TQM::Button7, &TQM::Button7Click, "Button7", ":-$", Kind::Emoticon, {432, 112, 57, 57}},
    {&TQM::Button8, &TQM::Button8Click, "Button8", "$ $ $", Kind::Emoticon, {488, 112, 57, 57}},
    {&TQM::Button9, &TQM::Button9Click, "Button9", ":-/", Kind::Emoticon, {488, 56, 57, 57}},
    {&TQM::Button10, &TQM::Button10Click, "Button10", "Привет !", Kind::Phrase, {0, 0, 209, 57}},
    {&TQM::Button11, &TQM::Button11Click, "Button11", "Всё отлично !", Kind::Phrase, {208, 0, 201, 57}},
    {&TQM::Button12, &TQM::Button12Click, "Button12", "Как дела ?", Kind::Phrase, {0, 56, 209, 57}},
    {&TQM::Button13, &TQM::Button13Click, "Button13", "Всё хорошо !", Kind::Phrase, {208, 56, 201, 57}},
    {&TQM::Button14, &TQM::Button14Click, "Button14", "Давай дружить ?", Kind::Phrase, {0, 112, 209, 57}},
    {&TQM::Button15, &TQM::Button15Click, "Button15", "Всё нормально !", Kind::Phrase, {208, 112, 201, 57}},
    {&TQM::Button16, &TQM::Button16Click, "Button16", "Не флуди !", Kind::Phrase, {0, 168, 209, 57}},
    {&TQM::Button17, &TQM::Button17Click, "Button17", "Всё плохо !", Kind::Phrase, {208, 168, 201, 57}},
    {&TQM::Button18, &TQM::Button18Click, "Button18", "Полегче !", Kind::Phrase, {0, 224, 209, 57}},
    {&TQM::Button19, &TQM::Button19Click, "Button19", "Всё ужасно !", Kind::Phrase, {208, 224, 201, 57}},
    {&TQM::Button20,
     &TQM::Button20Click,
     "Button20",
     QT_TRANSLATE_NOOP("TQM", "Wanted to hang himself"),
     Kind::Action,
     {0, 280, 409, 57}},
    {&TQM::Button21,
     &TQM::Button21Click,
     "Button21",
     QT_TRANSLATE_NOOP("TQM", "Started jumping for joy"),
     Kind::Action,
     {0, 336, 409, 57}},
    {&TQM::Button22,
     &TQM::Button22Click,
     "Button22",
     QT_TRANSLATE_NOOP("TQM", "Became quiet and unnoticeable"),
     Kind::Action,
     {0, 392, 409, 57}},
    {&TQM::Button23,
     &TQM::Button23Click,
     "Button23",
     QT_TRANSLATE_NOOP("TQM", "Exit"),
     Kind::Hide,
     {408, 336, 193, 113}},
    {&TQM::Button24, &TQM::Button24Click, "Button24", "Я обиделся !", Kind::Phrase, {408, 168, 193, 57}},
    {&TQM::Button25, &TQM::Button25Click, "Button25", "Я обиделось !", Kind::Phrase, {408, 280, 193, 57}},
    {&TQM::Button26, &TQM::Button26Click, "Button26", "Я обиделась !", Kind::Phrase, {408, 224, 193, 57}},
};

QFont fontOf(Kind kind)
{
    // There is no default, so a compiler that warns about unhandled enumerators can point here
    // when a Kind is added. Phrase and Action share the font after the switch.
    switch (kind) {
    case Kind::Emoticon:
        return controls::font("Times New Roman", 16);
    case Kind::Hide:
        return controls::font("Times New Roman", 28, true);
    case Kind::Phrase:
    case Kind::Action:
        break;
    }
    return controls::font("Times New Roman", 14, true, true);
}

} // namespace

TQM::TQM(Client& client) : Window(client)
{
    controls::setUpWindow(this, "QM", tr("Quick messages"), 610, 483, controls::Opacity::Alpha200);
    move(257, 130);

    QList<QWidget*> chain;
    // Table order becomes tab order, and it does not always follow the layout: from Button4 at
    // (432, 56) Tab goes to Button5 at (544, 112), and only then up to Button6 at (544, 56).
    for (const ButtonRow& row : Buttons) {
        QPushButton* b = controls::button(this, row.name, row.geometry, tr(row.caption), fontOf(row.kind));
        // Fills the field the row names, such as Button1. Until its row has been handled, a field
        // has no button to offer.
        this->*row.member = b;
        connect(b, &QPushButton::clicked, this, row.click);
        chain.append(b);
    }
    controls::tabOrder(chain);

    Timer1 = makeTimer("Timer1", 1000, true, [this] { Timer1Timer(); });
}

// Whatever was typed in the chat line is lost: with "abc" there, Button10 leaves just "Привет !".
void TQM::setPhrase(const QString& phrase)
{
    m_client.CAT->M3->setText(phrase);
}

void TQM::addEmoticon(const QString& emoticon)
{
    QLineEdit* line = m_client.CAT->M3;
    // The emoticon goes to the end wherever the cursor stood, with no blank put in between: "Hi"
    // followed by Button1 and Button6 gives "Hi:-);-)".
    line->setText(line->text() + emoticon);
}

void TQM::act(const QString& ending)
{
    TCAT* cat = m_client.CAT;
    // With State "0" nothing is announced and the window stays open, since only the callback below
    // hides it.
    if (store::lineAt(cat->PP, store::profile::State) == "0")
        return;
    // The action line only adds to the log: announce appends it (no rewrite of the log).
    // The window leaves once it is written.
    cat->announce(
        store::encode(QString(cat->M2->text() + ending)),
        [this](bool written) {
            // A failed write leaves the window up, so the same button can be pressed again.
            if (written)
                hide();
        },
        this, this);
}

void TQM::Button1Click()
{
    addEmoticon(QStringLiteral(":-)"));
}
void TQM::Button2Click()
{
    addEmoticon(QStringLiteral(":-I"));
}
void TQM::Button3Click()
{
    addEmoticon(QStringLiteral(":-("));
}
void TQM::Button4Click()
{
    addEmoticon(QStringLiteral(":-o"));
}
void TQM::Button5Click()
{
    addEmoticon(QStringLiteral(":-#"));
}
void TQM::Button6Click()
{
    addEmoticon(QStringLiteral(";-)"));
}
void TQM::Button7Click()
{
    addEmoticon(QStringLiteral(":-$"));
}
// The caption shows "$ $ $"; the text added ends with a blank.
void TQM::Button8Click()
{
    // Thanks to that blank, two presses give "$ $ $ $ $ $ " with even spacing.
    addEmoticon(QStringLiteral("$ $ $ "));
}
void TQM::Button9Click()
{
    addEmoticon(QStringLiteral(":-/"));
}

void TQM::Button10Click()
{
    setPhrase(QStringLiteral("Привет !"));
}
void TQM::Button11Click()
{
    setPhrase(QStringLiteral("Всё отлично !"));
}
void TQM::Button12Click()
{
    setPhrase(QStringLiteral("Как дела ?"));
}
void TQM::Button13Click()
{
    setPhrase(QStringLiteral("Всё хорошо !"));
}
void TQM::Button14Click()
{
    setPhrase(QStringLiteral("Давай дружить ?"));
}
void TQM::Button15Click()
{
    setPhrase(QStringLiteral("Всё нормально !"));
}
void TQM::Button16Click()
{
    setPhrase(QStringLiteral("Не флуди !"));
}
void TQM::Button17Click()
{
    setPhrase(QStringLiteral("Всё плохо !"));
}
void TQM::Button18Click()
{
    setPhrase(QStringLiteral("Полегче !"));
}
void TQM::Button19Click()
{
    setPhrase(QStringLiteral("Всё ужасно !"));
}
// Button24, Button25 and Button26 send the same phrase in the masculine, neuter and feminine form.
// On screen the feminine one, at y 224, sits between the other two.
void TQM::Button24Click()
{
    setPhrase(QStringLiteral("Я обиделся !"));
}
void TQM::Button25Click()
{
    setPhrase(QStringLiteral("Я обиделось !"));
}
void TQM::Button26Click()
{
    setPhrase(QStringLiteral("Я обиделась !"));
}

void TQM::Button20Click()
{
    // The ending starts with its own blank because act joins it straight to the text of M2: "Ann"
    // becomes "Ann захотел повеситься !". The captions of the action buttons are translated, but
    // these endings are fixed text and stay the same in any interface language.
    act(QStringLiteral(" захотел повеситься !"));
}
void TQM::Button21Click()
{
    act(QStringLiteral(" начал прыгать от радости !"));
}
void TQM::Button22Click()
{
    act(QStringLiteral(" стал тихим и незаметным..."));
}

void TQM::Button23Click()
{
    // Leaves the chat line alone, so a phrase or emoticons already put there remain to be edited
    // or sent.
    hide();
}

void TQM::Timer1Timer()
{
    followStyleColour();
}

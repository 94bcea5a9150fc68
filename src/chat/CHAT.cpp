#include "chat/CHAT.h"

#include "accounts/Registration.h"
#include "accounts/int.h"
#include "admin/Administrator.h"
#include "widgets/Client.h"
#include "widgets/Controls.h"
#include "widgets/Dialogs.h"
#include "widgets/Focus.h"
#include "widgets/WindowServices.h"
#include "store/Codec.h"
#include "store/Integer.h"
#include "store/Profile.h"
#include "store/Score.h"
#include "tools/BAN.h"
#include "tools/Smile.h"
#include "widgets/LogView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QFontInfo>
#include <QTimer>
#include <QValidator>

const QString TCAT::Caption = QStringLiteral("Razeve-Chat  ( This program was created by Zudazar )");

namespace {

const QString TickKey = QStringLiteral("CAT.Timer1");
constexpr int ContentWidth = 1019;
constexpr int ContentHeight = 689;
constexpr int StartScrollX = 150;

QPushButton* makeButton(QWidget* parent, const char* name, const QRect& geometry, const QString& caption,
                        const QString& hint, int pointSize, bool italic)
{
    QPushButton* b = controls::button(parent, name, geometry, caption,
                                      controls::font("Times New Roman", pointSize, true, italic));
    b->setToolTip(hint);
    return b;
}

QLabel* makePanel(QWidget* parent, const char* name, const QRect& geometry, const QString& caption,
                  const QString& hint)
{
    auto* p = new QLabel(caption, parent);
    p->setObjectName(QLatin1String(name));
    p->setGeometry(geometry);
    p->setToolTip(hint);
    p->setAlignment(Qt::AlignCenter);
    p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p->setLineWidth(1);
    p->setAutoFillBackground(true);
    return p;
}

// A single-line edit keeps one line, as the chat log's lines do: text pasted or set with
// line breaks is cut at its first line break (the edit held none before).
class OneLine : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override
    {
        static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n]"));
        const qsizetype first = input.indexOf(lineBreak);
        if (first < 0)
            return Acceptable;
        // The inserted text ends at the cursor; it is cut from its first line break on.
        input.remove(first, (pos > first ? pos : input.size()) - first);
        input.remove(lineBreak);
        pos = int(first);
        return Acceptable;
    }
};

void keepOneLine(QLineEdit* edit)
{
    edit->setValidator(new OneLine(edit));
}

void setBackgroundIfChanged(QWidget* w, const Colour& c)
{
    if (colours::ownBackground(w) != c)
        colours::setBackground(w, c);
}

void setTextIfChanged(QWidget* w, const QColor& c)
{
    if (w->palette().color(QPalette::Text) != c || w->palette().color(QPalette::WindowText) != c)
        colours::setText(w, c);
}

} // namespace

TCAT::TCAT(Client& client) : QMainWindow(nullptr), m_client(client)
{
    setObjectName(QStringLiteral("CAT"));
    setWindowTitle(Caption);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    buildMenu();
    buildLayout();

    auto timer = [this](const char* name, int intervalMs, void (TCAT::*tick)()) {
        auto* t = new QTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setInterval(intervalMs);
        connect(t, &QTimer::timeout, this, tick);
        return t;
    };
    Timer1 = timer("Timer1", 500, &TCAT::Timer1Timer);
    Timer2 = timer("Timer2", 10, &TCAT::Timer2Timer);
    Time = timer("Time", 1000, &TCAT::TimeTimer);
    // Started once all three exist, in this order.
    m_client.startTimer(Timer1);
    m_client.startTimer(Timer2);
    m_client.startTimer(Time);
}

TCAT::~TCAT() = default;

void TCAT::buildMenu()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setNativeMenuBar(false);

    auto menu = [this](const char* name, const QString& caption) {
        QMenu* m = MainMenu1->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    auto item = [this](QMenu* m, const char* name, const QString& caption, void (TCAT::*handler)()) {
        QAction* a = m->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    auto separator = [](QMenu* m, const char* name) {
        QAction* a = m->addSeparator();
        a->setObjectName(QLatin1String(name));
        return a;
    };

    N1 = menu("N1", QStringLiteral("Окно чата"));
    N2 = item(N1, "N2", QStringLiteral("Очистить"), &TCAT::N2Click);
    N3 = item(N1, "N3", QStringLiteral("Обновить"), &TCAT::N3Click);
    N16 = item(N1, "N16", QStringLiteral("Сохранить"), &TCAT::N16Click);
    N15 = separator(N1, "N15");
    N5 = item(N1, "N5", QStringLiteral("ВЫХОД"), &TCAT::N5Click);

    N6 = menu("N6", QStringLiteral("Стили"));
    N7 = item(N6, "N7", QStringLiteral("Синий"), &TCAT::N7Click);
    N4 = item(N6, "N4", QStringLiteral("Красный"), &TCAT::N4Click);
    N9 = item(N6, "N9", QStringLiteral("Серый"), &TCAT::N9Click);
    N10 = item(N6, "N10", QStringLiteral("Зеленый"), &TCAT::N10Click);
    N11 = item(N6, "N11", QStringLiteral("Белый"), &TCAT::N11Click);
    N12 = item(N6, "N12", QStringLiteral("Черный"), &TCAT::N12Click);
    N14 = separator(N6, "N14");
    N13 = item(N6, "N13", QStringLiteral("Смешаный 1"), &TCAT::N13Click);
    N21 = item(N6, "N21", QStringLiteral("Смешаный 2"), &TCAT::N21Click);
    N31 = item(N6, "N31", QStringLiteral("Смешаный 3"), &TCAT::N31Click);
    N29 = separator(N6, "N29");
    N30 = item(N6, "N30", QStringLiteral("Свой цвет"), &TCAT::N30Click);

    N17 = menu("N17", QStringLiteral("Дополнительно"));
    N18 = item(N17, "N18", QStringLiteral("Администрирование"), &TCAT::N18Click);
    N19 = item(N17, "N19", QStringLiteral("Проиграть 'Beep'"), &TCAT::N19Click);
    N20 = item(N17, "N20", QStringLiteral("Выдать ошибку"), &TCAT::N20Click);
    N28 = separator(N17, "N28");
    N27 = item(N17, "N27", QStringLiteral("Сбросить таймер"), &TCAT::N27Click);

    N8 = menu("N8", QStringLiteral("Помощь"));
    N23 = item(N8, "N23", QStringLiteral("История версий программы"), &TCAT::N23Click);
    N24 = item(N8, "N24", QStringLiteral("О разработчиках"), &TCAT::N24Click);
    N25 = item(N8, "N25", QStringLiteral("Помощь в работе"), &TCAT::N25Click);
    N26 = separator(N8, "N26");
    N22 = item(N8, "N22", QStringLiteral("Сведения о других людях"), &TCAT::N22Click);
    keepMenuColours();
}

void TCAT::keepMenuColours()
{
    // The menu bar and its menus are drawn in the system's colours whatever the style colour.
    colours::keepSystemColours(MainMenu1);
    for (QMenu* m : {N1, N6, N17, N8})
        colours::keepSystemColours(m);
}

void TCAT::buildLayout()
{
    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The scrolling frame is no control of the window: Tab never stops on it.
    scroll->setFocusPolicy(Qt::NoFocus);
    setCentralWidget(scroll);

    // The content area: 1019 x 689 at least, growing with the window so col fills it.
    content = new QWidget;
    content->setObjectName(QStringLiteral("content"));
    content->setMinimumSize(ContentWidth, ContentHeight);
    scroll->setWidget(content);
    content->installEventFilter(this);

    // Created bottom of the stacking order first: later siblings lie on top.
    col = new QPlainTextEdit(content);
    col->setObjectName(QStringLiteral("col"));
    col->setGeometry(0, 0, ContentWidth, ContentHeight);
    col->setFrameShape(QFrame::NoFrame);
    col->setUndoRedoEnabled(false);
    // Tab moves on along the window's tab order instead of typing into the background.
    col->setTabChangesFocus(true);
    // Without a colour of its own it shows the window's, the button face at start.
    colours::paintBackground(col, Colour::buttonFace().resolved());

    GroupBox1 = new QGroupBox(QStringLiteral("Сменить активный профиль"), content);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(804, 104, 209, 121);

    // Holds the log once and draws only the lines in sight; read-only, no wrap, a vertical
    // scroll bar only, no focus, and the mouse selects nothing.
    M1 = new LogView(content);
    M1->setObjectName(QStringLiteral("M1"));
    M1->setGeometry(32, 0, 761, 585);
    M1->setToolTip(QStringLiteral("Основное окно Чата"));
    colours::paintBackground(M1, Colour::buttonFace().resolved());

    M2 = new QLineEdit(QStringLiteral("Имя"), content);
    M2->setObjectName(QStringLiteral("M2"));
    M2->setGeometry(32, 592, 761, 21);
    M2->setToolTip(QStringLiteral("Имя на данный момент"));
    colours::setBackground(M2, Colour::buttonHighlight());
    keepOneLine(M2);

    M3 = new QLineEdit(QStringLiteral("Введите здесь текст сообщения, который Вы желаете отправить"), content);
    M3->setObjectName(QStringLiteral("M3"));
    M3->setGeometry(32, 640, 985, 21);
    M3->setToolTip(QStringLiteral("Текст сообщения"));
    colours::setBackground(M3, Colour::buttonHighlight());
    keepOneLine(M3);

    B1 = makeButton(content, "B1", QRect(808, 472, 193, 105), QStringLiteral("Отправить"),
                    QStringLiteral("Отправка сообщения из нижней строки"), 26, true);

    R1 = new QProgressBar(content);
    R1->setObjectName(QStringLiteral("R1"));
    R1->setGeometry(0, 0, 33, 689);
    R1->setToolTip(QStringLiteral("Полоса рейтинга"));
    R1->setOrientation(Qt::Vertical);
    R1->setInvertedAppearance(false);
    R1->setRange(0, 2000);
    R1->setValue(0);
    R1->setTextVisible(false);

    B3 = makeButton(content, "B3", QRect(810, 231, 193, 106), QStringLiteral("Забанить"),
                    QStringLiteral("Пожаловаться на собеседника"), 28, true);
    B2 = makeButton(content, "B2", QRect(810, 353, 193, 107), QStringLiteral("Вставка"),
                    QStringLiteral("Окно быстрой вставки"), 28, true);

    Panel2 = makePanel(content, "Panel2", QRect(32, 663, 145, 26), QStringLiteral("Гость"),
                       QStringLiteral("Текущий статус"));
    Panel3 = makePanel(content, "Panel3", QRect(184, 663, 835, 25),
                       QStringLiteral("Написано сообщений - 0         Баллов получено - 0         Баллов снято - 0"
                                      "          Итог баллов - 0         Дополнительно - ничего нет"),
                       QStringLiteral("Расширенный статус"));

    B4 = makeButton(content, "B4", QRect(810, 119, 193, 97), QStringLiteral("Сменить"),
                    QStringLiteral("Сменить текущего пользователя на нового"), 24, false);

    CB1 = new QComboBox(content);
    CB1->setObjectName(QStringLiteral("CB1"));
    CB1->setGeometry(796, 591, 221, 21);
    CB1->setToolTip(QStringLiteral("Список быстрой вставки (В него можно добавлять свои фразы и выражения)"));
    CB1->setEditable(true);
    // The list grows only when the focus leaves it; Enter adds nothing of its own.
    CB1->setInsertPolicy(QComboBox::NoInsert);
    CB1->setEditText(QStringLiteral("<-   <-   <-   Быстрая вставка   ->   ->   ->"));
    // Show the prompt from its start, not scrolled to its end.
    CB1->lineEdit()->setCursorPosition(0);
    // Leaving the list (or Enter) with a text that names another item would select that
    // item: only the drop-down list and the arrow keys select.
    QObject::disconnect(CB1->lineEdit(), &QLineEdit::editingFinished, CB1, nullptr);

    GroupBox2 = new QGroupBox(QStringLiteral("Времени в чате"), content);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(804, 8, 209, 97);
    GroupBox2->setToolTip(QStringLiteral("Время нахождения в режиме общения"));
    colours::setBackground(GroupBox2, Colour::buttonFace());

    // Bold as asked; the boldest weight the face has where no real Arial Black is installed.
    QFont clockFont(QStringLiteral("Arial Black"), 14, QFont::Bold, true);
    if (QFontInfo(clockFont).family() != clockFont.family())
        clockFont.setWeight(QFont::Black);
    auto clockPanel = [&](const char* name, int left, const QString& caption) {
        auto* p = new QLabel(caption, GroupBox2);
        p->setObjectName(QLatin1String(name));
        p->setGeometry(left, 16, 33, 73);
        p->setFont(clockFont);
        p->setAlignment(Qt::AlignCenter);
        p->setToolTip(GroupBox2->toolTip());
        colours::setText(p, QColor(0, 0, 255));
        return p;
    };
    P1 = clockPanel("P1", 16, QStringLiteral("0"));
    Hours = clockPanel("Hours", 48, QStringLiteral("ч"));
    P2 = clockPanel("P2", 80, QStringLiteral("0"));
    Minutes = clockPanel("Minutes", 112, QStringLiteral("м"));
    P3 = clockPanel("P3", 144, QStringLiteral("0"));
    Seconds = clockPanel("Seconds", 168, QStringLiteral("с"));

    controls::tabOrder({M2, M3, B1, B3, col, B2, B4, CB1});

    connect(B1, &QPushButton::clicked, this, &TCAT::B1Click);
    connect(B2, &QPushButton::clicked, this, &TCAT::B2Click);
    connect(B3, &QPushButton::clicked, this, &TCAT::Button1Click);
    connect(B4, &QPushButton::clicked, this, &TCAT::B4Click);
    connect(CB1, &QComboBox::activated, this, &TCAT::Panel1Click);
    focus::onGained(M2, [this] { dm2Click(); });
    focus::onLost(M2, [this] { CNClick(); });
    focus::onGained(M3, [this] { dm1Click(); });
    M1->readKeysFrom(M2);
    M1->readKeysFrom(M3);
    focus::onLost(CB1, [this] { CB1Change(); });
}

bool TCAT::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == content && event->type() == QEvent::Resize)
        col->setGeometry(0, 0, content->width(), content->height());
    return QMainWindow::eventFilter(watched, event);
}

void TCAT::closeEvent(QCloseEvent* event)
{
    if (m_client.hasEnded()) {
        event->accept();
        return;
    }
    event->ignore();
    // From the start-up tick on the title bar's close button does nothing.
    if (!m_closeRefused)
        m_client.end();
}

void TCAT::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Only what happens on the screen is the participant's choice; a hidden window's state
    // changes come from its leaving the screen.
    if (event->type() == QEvent::WindowStateChange && isVisible() && !(windowState() & Qt::WindowMinimized))
        m_keepMaximised = windowState() & Qt::WindowMaximized;
    if (event->type() == QEvent::ApplicationPaletteChange)
        keepMenuColours();
}

void TCAT::showEvent(QShowEvent* event)
{
    // A window manager forgets the state of a window that leaves the screen (the start-up
    // tick's hiding, the flag change that hides it): every show puts back the maximised state
    // unless the participant restored the window while it was on the screen.
    if (!event->spontaneous() && m_keepMaximised && !(windowState() & Qt::WindowMaximized))
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    QMainWindow::showEvent(event);
    if (!m_scrolledOnce) {
        m_scrolledOnce = true;
        // The horizontal scroll position starts at 150, or the largest the window allows.
        QTimer::singleShot(0, this, [this] {
            QScrollBar* bar = scroll->horizontalScrollBar();
            bar->setValue(std::min(StartScrollX, bar->maximum()));
        });
    }
}

Colour TCAT::styleColour() const
{
    if (auto own = colours::ownBackground(col))
        return *own;
    return colours::background(this);
}

void TCAT::setStyle(const Colour& style, const Colour& fields)
{
    colours::setBackground(col, style);
    colours::setBackground(M1, fields);
    colours::setBackground(M2, fields);
    colours::setBackground(M3, fields);
}

// ---- The chat view -------------------------------------------------------------------

store::Lines TCAT::viewLines() const
{
    return M1->lines();
}

qsizetype TCAT::viewLineCount() const
{
    return M1->lineCount();
}

void TCAT::setViewLines(store::Lines lines, bool refreshBlank)
{
    M1->clearLog();
    M1->setLocalLines(std::move(lines));
    m_viewRefreshBlank = refreshBlank;
    // What is shown no longer is the log as the follower last saw it: read it whole next time.
    m_follower.reset();
}

namespace {

// Bytes that only end a line: what a writer puts before its own lines to complete a torn one.
bool onlyLineEnds(QByteArrayView bytes)
{
    for (char c : bytes)
        if (c != '\r' && c != '\n')
            return false;
    return true;
}

} // namespace

void TCAT::noticeOtherClientsLines()
{
    // Only this window itself in front stops it: one of the program's other windows does not.
    if (isVisible() && QApplication::activeWindow() != this)
        m_client.requestAttention(this);
}

// The view holds the log's complete lines exactly as the follower handed them out, then its
// own lines (the refresh's empty line, lines a failed write left); each reload puts the
// empty line back.
void TCAT::reloadChat()
{
    const store::SharedFolder& folder = m_client.folder();
    if (folder.locateFile(store::profile::path(CurrentUser), QString()).isEmpty())
        return;
    // The follower's one open is the log's existence test too.
    store::ChatLogFollower::Result r = m_follower.poll(folder);
    switch (r.change) {
    case store::ChatLogFollower::Change::Missing:
        // No log: the view keeps its lines.
        return;
    case store::ChatLogFollower::Change::Unchanged:
        break;
    case store::ChatLogFollower::Change::Appended:
        // This client's own lines came in right after it wrote them (catchUp): what a tick
        // finds new was written by another client.
        M1->appendLog(r.bytes);
        if (m_loadedOnce)
            noticeOtherClientsLines();
        break;
    case store::ChatLogFollower::Change::Replaced:
        M1->setLog(std::move(r.bytes));
        break;
    }
    m_loadedOnce = true;
    M1->setLocalLines({QByteArray()});
    m_viewRefreshBlank = true;
    M1->followRefresh();
}

bool TCAT::catchUp(const QByteArray& own)
{
    bool arrived = false;
    try {
        store::ChatLogFollower::Result r = m_follower.poll(m_client.folder());
        switch (r.change) {
        case store::ChatLogFollower::Change::Missing:
        case store::ChatLogFollower::Change::Unchanged:
            break;
        case store::ChatLogFollower::Change::Appended:
            arrived = r.bytes.endsWith(own);
            if (!arrived || !onlyLineEnds(QByteArrayView(r.bytes).first(r.bytes.size() - own.size())))
                noticeOtherClientsLines();
            M1->appendLog(r.bytes);
            break;
        case store::ChatLogFollower::Change::Replaced:
            arrived = r.bytes.endsWith(own);
            M1->setLog(std::move(r.bytes));
            break;
        }
    } catch (const store::StoreError&) {
        return false;
    }
    if (arrived) {
        M1->setLocalLines({});
        m_viewRefreshBlank = false;
        M1->scrollToEnd();
    }
    return arrived;
}

void TCAT::announce(const QByteArray& line)
{
    try {
        store::appendAnnouncement(m_client.folder(), viewLinesForANewLog(), m_viewRefreshBlank, line);
    } catch (const store::StoreError&) {
        showOwnLines({line}, false);
        throw;
    }
    showOwnLines({line}, true);
}

store::Lines TCAT::viewLinesForANewLog() const
{
    // The view's lines make a new log only where none exists: copied only then.
    return m_client.folder().fileExists(store::chatlog::FileName) ? store::Lines() : viewLines();
}

void TCAT::showOwnLines(const store::Lines& lines, bool written, bool afterLog)
{
    // What this client added: after the refresh's empty line unless it follows the log.
    const QByteArray own =
        (m_viewRefreshBlank && !afterLog ? QByteArrayLiteral("\r\n") : QByteArray()) + store::joinLines(lines);
    // Whatever the write reported, the follower reads what the log gained since its last
    // look (no full reread); the lines that did not reach the log stay in this view until
    // the next reload: after the log's (sending) or after the view's own lines.
    if (catchUp(own) || written)
        return;
    store::Lines local = afterLog ? store::Lines() : M1->localLines();
    local += lines;
    M1->setLocalLines(std::move(local));
    m_viewRefreshBlank = false;
    M1->scrollToEnd();
}

// ---- Timers --------------------------------------------------------------------------

void TCAT::Timer2Timer()
{
    if (QWidget* found = windows::findTopLevel(m_client, Caption)) {
        if (found == this)
            m_closeRefused = true;
        windows::deleteCloseCommand(found);
    }
    ChatShown = false;
    hide();
    m_client.Admin->hide();
    m_client.Reg->centreOnScreen();
    m_client.Reg->showFront();
    Timer2->stop();
}

void TCAT::Timer1Timer()
{
    m_client.run([this] { refreshSteps(); }, TickKey);
}

void TCAT::refreshSteps()
{
    // 1. Start-up check.
    if (!m_client.Reg->isVisible() && !ChatShown) {
        show();
        raise();
        activateWindow();
        ChatShown = true;
        m_client.IntP->centreOnScreen();
        m_client.IntP->showFront();
    }
    // 2. Default user.
    if (CurrentUser.isEmpty())
        CurrentUser = QStringLiteral("Default");
    // 3. Chat reload.
    reloadChat();
    // 4. Text contrast rule. No step before the colour spreading changes the view's colour.
    const Colour view = colours::background(M1);
    const QColor text = colours::textOn(view);
    for (QWidget* w : {static_cast<QWidget*>(M1), static_cast<QWidget*>(M2), static_cast<QWidget*>(M3)})
        setTextIfChanged(w, text);
    // 5. Profile load.
    const QString profilePath = store::profile::path(CurrentUser);
    PP = m_client.folder().load(profilePath);
    // 6. Status line.
    const qint32 total = store::total(PP);
    namespace profile = store::profile;
    const auto line = [this](int i) { return store::decode(store::lineAt(PP, i)); };
    const QString eight(8, QLatin1Char(' '));
    const QString status = QStringLiteral("Написано сообщений - ") + line(profile::MessagesWritten) + eight +
                           QStringLiteral("Баллов получено - ") + line(profile::PointsReceived) + eight +
                           QStringLiteral("Баллов снято - ") + line(profile::PointsRemoved) + eight +
                           QStringLiteral("Общий итог - ") + QString::number(total) + eight +
                           QStringLiteral("Дополнительно - ") + line(profile::Extra);
    if (Panel3->text() != status)
        Panel3->setText(status);
    // 7. Rating bar, held within its range.
    R1->setValue(store::clampToBar(total));
    // 8. Colour spreading.
    setBackgroundIfChanged(Panel2, view);
    setBackgroundIfChanged(Panel3, view);
    const Colour style = styleColour();
    setBackgroundIfChanged(CB1, style);
    setBackgroundIfChanged(GroupBox2, style);
    setBackgroundIfChanged(GroupBox1, style);
    setBackgroundIfChanged(this, style);
    // The chat view and col show the window's colour while they have none of their own.
    for (QWidget* w : {static_cast<QWidget*>(M1), static_cast<QWidget*>(col)})
        if (!colours::ownBackground(w) && w->palette().color(QPalette::Base) != style.resolved())
            colours::paintBackground(w, style.resolved());
    // 9. Rank title of the bar's position.
    const QString title = store::rankTitle(R1->value()).value_or(Panel2->text());
    if (Panel2->text() != title)
        Panel2->setText(title);
    // 10. Automatic block.
    if (store::readInteger(store::lineAt(PP, profile::PointsRemoved)) < -50) {
        store::replaceLine(PP, profile::State, QByteArrayLiteral("0"));
        PP = store::setState(m_client.folder(), profilePath, QByteArrayLiteral("0"));
    }
}

// ---- Sending and announcements -------------------------------------------------------

void TCAT::B1Click()
{
    m_client.run([this] {
        if (store::lineAt(PP, 0) == "0") {
            m_client.dialogs().information(QStringLiteral("С этого профиля нельзя отправлять сообщения"));
            return;
        }
        store::SendProgress progress = store::SendProgress::Nothing;
        const store::Lines block = store::chatlog::messageBlock(M2->text(), M3->text());
        try {
            // PP becomes the profile as loaded, then as raised, as far as the send got.
            store::sendMessage(m_client.folder(), CurrentUser, M2->text(), M3->text(), PP, &progress);
        } catch (const store::StoreError&) {
            // A log that could not be read or a lock not had changes nothing.
            if (progress != store::SendProgress::Nothing)
                showOwnLines(block, progress == store::SendProgress::LogWritten, true);
            throw;
        }
        showOwnLines(block, true, true);
    });
}

void TCAT::dm2Click()
{
    PreviousNick = M2->text();
    M2->clear();
}

void TCAT::CNClick()
{
    // Left empty: the nickname had stays, and nothing is announced.
    if (M2->text().isEmpty()) {
        M2->setText(PreviousNick);
        return;
    }
    m_client.run([this] { announce(store::chatlog::nickAnnouncement(PreviousNick, M2->text())); });
}

void TCAT::dm1Click()
{
    M3->clear();
}

void TCAT::Panel1Click()
{
    M3->setText(CB1->currentText());
}

void TCAT::CB1Change()
{
    const QString text = CB1->currentText();
    CB1->addItem(text);
    CB1->setEditText(text);
}

void TCAT::N25Click()
{
    m_client.run([this] { announce(store::chatlog::helpRequest(M2->text())); });
}

void TCAT::B2Click()
{
    m_client.QM->showFront();
}

void TCAT::Button1Click()
{
    m_client.BANNER->showFront();
}

void TCAT::B4Click()
{
    m_client.IntP->showFront();
}
